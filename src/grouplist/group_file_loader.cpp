/*
 * Streams a stored groups file into the selection dialog. The first line gives the refresh date
 * and the second the stored count. Up to that many following lines are filtered by substring,
 * dropped when already included, and sent to the view in batches with a progress percentage. The
 * stop flag is checked before each view call, and the loader returns at once when it is set.
 */
#include "grouplist/group_file_loader.h"

#include <cstdio>
#include <fstream>

#include "core/c_number.h"
#include "grouplist/sorted_name_list.h"

namespace quillmoor::grouplist {

namespace {

// Longer lines are cut to 1023 characters, the same width the date scan reads.
constexpr std::size_t kLineLength = 1023;
// A batch is sent at 2000 names even when no new percentage is due.
constexpr std::size_t kBatch = 2000;

// "%s %d %d" of the first line, shown as "%s %d %d": "Mar 27 1999".
std::string refreshedText(const std::string& line) {
    char month[1024] = {};
    int day = 0;
    int year = 0;
    // Fewer than three fields gives an empty text, while "Mar 27 1999 extra" still gives "Mar 27
    // 1999".
    if (std::sscanf(line.c_str(), "%1023s %d %d", month, &day, &year) != 3) {
        return std::string();
    }
    return std::string(month) + ' ' + std::to_string(day) + ' ' + std::to_string(year);
}

void dropLineEnd(std::string& line) {
    // The file is read in binary mode, so getline leaves the '\r' of a CRLF line in place.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}

}  // namespace

void loadGroupsFile(const LoaderRequest& request, const std::atomic<int>& stop, LoaderView& view) {
    const auto stopped = [&stop] { return stop.load() != 0; };
    std::ifstream file(request.path, std::ios::binary);
    // Checked before the view is touched, so a stop during the open leaves the view without any
    // call.
    if (stopped()) {
        return;
    }
    if (!file) {
        view.finish(false);
        return;
    }
    std::string line;
    std::getline(file, line);
    const std::string refreshed = refreshedText(line.substr(0, kLineLength));
    line.clear();
    std::getline(file, line);
    const std::int32_t count = core::parseCLong(line);
    if (stopped()) {
        return;
    }
    view.showHeading(refreshed, std::to_string(count));
    view.showProgress();

    std::vector<std::string> batch;
    std::string lowered;
    std::string shownPercent = "0%";
    // The stored count bounds the loop even when the file holds more lines.
    for (std::int32_t index = 0; index < count && std::getline(file, line); ++index) {
        if (stopped()) {
            return;
        }
        dropLineEnd(line);
        if (line.size() > kLineLength) {
            line.resize(kLineLength);
        }
        // The filter is matched against the name as stored, while the included set is checked
        // against the lower-cased name.
        if (line.find(request.filter) == std::string::npos) {
            continue;
        }
        lowered = line;
        lowercaseInPlace(lowered);
        if (!request.included.contains(lowered)) {
            batch.push_back(line);
        }
        std::string percent;
        // Every 50th line, percent is index*100/count: index 150 of 400 gives "37%"; index 0 gives
        // "0%", which is already shown and so is cleared.
        if (index % 50 == 0) {
            percent = std::to_string(static_cast<long>(index) * 100 / count) + "%";
            // The same figure again would only cost the window an update.
            if (percent == shownPercent) {
                percent.clear();
            } else {
                shownPercent = percent;
            }
        }
        // A new percentage flushes the batch, so names and progress arrive together; a percentage
        // may go out with an empty batch.
        if (!percent.empty() || batch.size() >= kBatch) {
            view.addNames(std::move(batch), percent);
            batch.clear();
        }
    }
    if (stopped()) {
        return;
    }
    if (count == 0) {
        batch.emplace_back(kNoGroupList);
    }
    // Names left over after the loop go out with no percentage.
    if (!batch.empty()) {
        view.addNames(std::move(batch), std::string());
    }
    // finish(true) is also reached when the file ends before the stored count of lines.
    view.finish(true);
}

}  // namespace quillmoor::grouplist
