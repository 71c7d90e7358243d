#pragma once

#include "core/download_tree.h"
#include "core/settings.h"

namespace quillmoor::core {

// Adds an item for every server of the download list and every group below it, in list order.
void populateTree(DownloadTree& tree, const Settings& settings);

}  // namespace quillmoor::core
