// Runs the xmptemporal executable as a whole process, the way a script runs it.
#pragma once

#include <string>
#include <vector>

namespace tool_test {

struct ToolResult {
    int status = -1;  // exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// args after the program name; cwd empty for the test's own; input goes to standard input.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& cwd = std::string(),
                   const std::string& input = std::string());

// The tool's arguments split at spaces, for the tables of command lines.
std::vector<std::string> Words(const std::string& line);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A fresh folder under the build tree, removed with its files when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace tool_test
