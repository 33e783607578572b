// Internal header of the xmptemporal tool, not API: the subcommands that change a document.
#pragma once

#include <memory>
#include <vector>

#include "commands/Command.hpp"

namespace xmptemporal {

std::unique_ptr<Command> MakeImportCommand();
std::unique_ptr<Command> MakePlaceCommand();
std::unique_ptr<Command> MakeUnplaceCommand();
std::unique_ptr<Command> MakeRemoveTrackCommand();
std::unique_ptr<Command> MakeShiftCommand();
std::unique_ptr<Command> MakeEmbedCommand();

// Appends them to the subcommand table, in help order.
void AddWriteCommands(std::vector<std::unique_ptr<Command>>* commands);

}  // namespace xmptemporal
