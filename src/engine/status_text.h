#pragma once

#include <string>

#include "engine/host.h"
#include "engine/run_state.h"

namespace quillmoor::engine {

// printf-style formatting into a string, for status texts.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum class PanelKind { Server, Group };

// Writes the four rows of a statistics panel: counts with "%ld", sizes in megabytes "%1.1f".
void showPanel(Host& host, PanelKind kind, const HarvestStatistics::Panel& panel);

// The article panel at rest: no subject, no lines, nothing extracted.
void showIdleArticlePanel(Host& host);

}  // namespace quillmoor::engine
