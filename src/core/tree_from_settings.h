#pragma once

#include <functional>

#include "core/download_tree.h"
#include "core/settings.h"

namespace quillmoor::core {

// Adds an item for every server of the download list and every group below it, in list order.
void populateTree(DownloadTree& tree, const Settings& settings);

// Rebuilds the tree from the download list as the window shows it: every group selected as it
// is added, its directory listed when ViewAllFiles is set, and `expand` called for each group
// stored as Expanded and then for its server. The list is read under the record's guard; the
// directories are listed outside it.
void fillTree(DownloadTree& tree, const Settings& settings,
              const std::function<void(ItemId)>& expand);

}  // namespace quillmoor::core
