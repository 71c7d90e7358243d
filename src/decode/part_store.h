#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillmoor::decode {

// What the store needs to know of a part article (from its Header).
struct PartInfo {
    std::int32_t number = 0;  // 1-based position in the post
    std::int32_t total = 0;   // parts announced by the subject
    std::string name;         // shown in the log
    std::string line;         // the base subject that identifies the post
};

// Keeps the bodies of multipart posts in "<PartsDir>parts/" with an index of two-line entries,
// drops parts older than the maximum age and second copies of a part, and joins a post in part
// order once every part is there. The index is replaced atomically, so a crash never loses the
// pending parts. Called by one worker at a time.
class PartStore {
public:
    // Seconds since 1970; tests hand in their own.
    using WallClock = std::function<std::int64_t()>;

    explicit PartStore(WallClock clock = {});

    // Stores the body and joins the post if this part completed it: the joined text (parts in
    // order, then CR LF "." CR LF), or none.
    std::optional<std::string> storePart(const PartInfo& part, const std::string& body,
                                         const std::string& partsDir, std::int32_t maxPartAge);
    std::optional<std::string> joinParts(const std::string& partLine, const std::string& partsDir,
                                         std::int32_t maxPartAge);

private:
    WallClock clock_;
};

}  // namespace quillmoor::decode
