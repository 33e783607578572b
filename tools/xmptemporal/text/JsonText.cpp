#include "text/JsonText.hpp"

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include "time/TimeNotation.hpp"

namespace xmptemporal::detail {

std::string Dump(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json Seconds(std::int64_t ticks) {
    return ticks == XMPDocOpsTemporal::TIME_UNSPECIFIED
               ? Json(nullptr)
               : Json(teshtemporalxmp::XMPDocOpsTemporal::ConvertTicksToSeconds(ticks));
}

void AppendIndented(std::string* out, const std::string& dump, std::size_t depth) {
    const std::string pad(2 * depth, ' ');
    out->append(pad);
    std::size_t from = 0;
    for (std::size_t nl = dump.find('\n'); nl != std::string::npos; nl = dump.find('\n', from)) {
        out->append(dump, from, nl + 1 - from).append(pad);
        from = nl + 1;
    }
    out->append(dump, from, std::string::npos);
}

JsonAppender::JsonAppender(std::string* out)
    : out_(out),
      s_(nlohmann::detail::output_adapter<char>(*out), ' ', Json::error_handler_t::replace) {}

void JsonAppender::Indented(const Json& j, std::size_t depth) {
    out_->append(2 * depth, ' ');
    s_.dump(j, true, false, 2, static_cast<unsigned>(2 * depth));
}

void JsonAppender::Compact(const Json& j) {
    s_.dump(j, false, false, 0);
}

Around Split(const std::string& dump, std::size_t depth) {
    const std::size_t at = dump.rfind("[]");
    return Around{dump.substr(0, at + 1), "\n" + std::string(2 * depth, ' ') + dump.substr(at + 1)};
}

}  // namespace xmptemporal::detail
