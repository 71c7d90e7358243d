/*
 * Produces the status texts a run hands to its Host. formatText measures a printf-style string and
 * then fills it. showPanel maps a panel's four rows onto the server or group fields.
 * showIdleArticlePanel puts the article fields back to their resting values.
 */
#include "engine/status_text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace quillmoor::engine {

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // A va_list is used up by the first vsnprintf, so measuring runs on a copy and args stays
    // intact for the second pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A formatting error (negative length) or an empty result gives an empty string.
    if (length > 0) {
        // One extra byte holds the terminating NUL that vsnprintf writes; assign copies only the
        // length characters.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

void showPanel(Host& host, PanelKind kind, const HarvestStatistics::Panel& panel) {
    const bool server = kind == PanelKind::Server;
    struct Row {
        const HarvestStatistics::Row& row;
        StatusField count;
        StatusField size;
    };
    // Each entry pairs a counter with its count field and its size field; kind picks the server or
    // the group set, so one table serves both panels.
    const Row rows[] = {
        {panel.extracted,
         server ? StatusField::ServerExtractedCount : StatusField::GroupExtractedCount,
         server ? StatusField::ServerExtractedSize : StatusField::GroupExtractedSize},
        {panel.culled, server ? StatusField::ServerCulledCount : StatusField::GroupCulledCount,
         server ? StatusField::ServerCulledSize : StatusField::GroupCulledSize},
        {panel.filtered,
         server ? StatusField::ServerFilteredCount : StatusField::GroupFilteredCount,
         server ? StatusField::ServerFilteredSize : StatusField::GroupFilteredSize},
        {panel.reposts, server ? StatusField::ServerRepostsCount : StatusField::GroupRepostsCount,
         server ? StatusField::ServerRepostsSize : StatusField::GroupRepostsSize},
    };
    // Rows go out in the order extracted, culled, filtered, reposts, each count before its size.
    for (const Row& row : rows) {
        host.setStatus(row.count, formatText("%ld", static_cast<long>(row.row.count)));
        // Bytes are divided by 1048576: 3,670,016 bytes show as "3.5".
        host.setStatus(row.size, formatText("%1.1f", row.row.size / 1048576.0));
    }
}

void showIdleArticlePanel(Host& host) {
    host.setStatus(StatusField::ArticleCaption, "");
    host.setStatus(StatusField::SubjectValue, "none");
    host.setStatus(StatusField::LinesValue, "0");
    host.setStatus(StatusField::RateValue, "0.0");
    host.setStatus(StatusField::ExtractionValue, "0");
}

}  // namespace quillmoor::engine
