/*
 * Finds the plot module beside the program, opens it and asks its extern "C" entry for the
 * factory. Every failure becomes an Error that begins with PlotUnavailableText. ProgramPlotModule
 * loads once into a function-local static and keeps that outcome, factory or error, for the
 * program's life.
 */
#include "plot/PlotGate.h"

#include "core/io/ProgramModule.h"

#include <dlfcn.h>

namespace pellavo {

namespace {

std::string Unavailable(const std::string& reason) {
    return PlotUnavailableText + reason;
}

TPlotModule LoadProgramPlotModule() {
    const TFoundModule found =
        FindProgramModule(PELLAVO_PLOT_MODULE_NAME, PELLAVO_MODULES_FROM_BIN);
    // A module that cannot be found is never opened; its reason becomes the error.
    if (!found.Error.empty())
        return {nullptr, Unavailable(found.Error)};
    return LoadPlotModule(found.Path);
}

} // namespace

TPlotModule LoadPlotModule(const std::string& path) {
    const TOpenedModule opened = OpenModule(path);
    if (!opened.Handle)
        return {nullptr, Unavailable(opened.Error)};
    using TEntry = const IPlotFactoryV1* (*)();
    // dlsym gives null when the symbol is missing, so entry is null and no factory is taken.
    auto entry = reinterpret_cast<TEntry>(dlsym(opened.Handle, PlotFactoryEntry));
    if (const IPlotFactoryV1* factory = entry ? entry() : nullptr)
        return {factory, {}}; // kept loaded for the program's life: its plots live in windows
    // Only a module that gave no factory is closed again; a loaded one stays open because its
    // plots live in windows.
    dlclose(opened.Handle);
    return {nullptr, Unavailable(path + " has no " + PlotFactoryEntry)};
}

std::vector<std::string> PlotModuleCandidates(const std::string& executable) {
    return ModuleCandidates(executable, PELLAVO_PLOT_MODULE_NAME, PELLAVO_MODULES_FROM_BIN);
}

const TPlotModule& ProgramPlotModule() {
    // A failed load is cached as well, so later calls get the same error without trying again.
    static const TPlotModule module = LoadProgramPlotModule();
    return module;
}

} // namespace pellavo
