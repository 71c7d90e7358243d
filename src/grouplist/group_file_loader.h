#pragma once

#include <atomic>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillmoor::grouplist {

// Where the loader of the group selection puts what it reads. Calls come from the loader's
// thread, only while its stop flag is clear.
class LoaderView {
public:
    virtual ~LoaderView() = default;
    // "Mar 27 1999" (empty when the first line does not hold a date) and the stored count.
    virtual void showHeading(const std::string& refreshed, const std::string& groups) = 0;
    // The progress texts appear, the percentage at "0%".
    virtual void showProgress() = 0;
    // Names for the server list, in file order, and the percentage ("37%") when one is due.
    virtual void addNames(std::vector<std::string> names, const std::string& percent) = 0;
    virtual void finish(bool listRead) = 0;
};

// Shown instead of names when the stored count is 0.
inline constexpr const char* kNoGroupList = "(No Group List Downloaded)";

struct LoaderRequest {
    std::string path;
    // Names that do not contain it are left out (exact substring; empty lets all through).
    std::string filter;
    // Lower-case names of the groups already in the download list, left out in any case.
    std::unordered_set<std::string> included;
};

// Reads a groups file for the selection dialog. Ends at once, without calling the view
// again, when `stop` is set. Names go out in batches, so that a list of 100,000 groups costs
// the window a few hundred updates rather than one per name.
void loadGroupsFile(const LoaderRequest& request, const std::atomic<int>& stop, LoaderView& view);

}  // namespace quillmoor::grouplist
