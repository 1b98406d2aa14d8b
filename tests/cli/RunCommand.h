#pragma once
// Runs one pellavo-cli command in the test process and keeps what it printed.

#include "cli/CliCommand.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace pellavo::testing {

struct TRun {
    int Code;
    std::string Out, Err;
};

inline TRun RunCliCommand(const std::string& name, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    cli::TCliIo io{out, err};
    const cli::TCliCommand* command = cli::FindCommand(name);
    EXPECT_NE(command, nullptr) << name;
    const int code = command ? command->Run(args, io) : -1;
    return {code, out.str(), err.str()};
}

} // namespace pellavo::testing
