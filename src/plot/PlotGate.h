#pragma once
// The editor's way to its plot: the plot module, found where the media module is and checked
// as it is before it is loaded.

#include "plot/PlotFactory.h"

#include <string>
#include <vector>

namespace pellavo {

// Loads the module at `path` (absolute) and takes its factory. A module that is no regular
// file, is damaged, cut short or of another machine, does not load or has no entry of this
// interface gives an Error.
[[nodiscard]] TPlotModule LoadPlotModule(const std::string& path);

// Where the plot module of `executable` (an absolute path) may lie, in the order tried.
[[nodiscard]] std::vector<std::string> PlotModuleCandidates(const std::string& executable);

} // namespace pellavo
