#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/run_state.h"
#include "parser_doubles.h"

// Each test starts from an empty run state, as a fresh process does.
class ParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        run_flags = 0;
        std::memset(rom_file_name, 0, sizeof rom_file_name);
        std::memset(dump_file_name, 0, sizeof dump_file_name);
        doubles::reset();
    }

    // Parses the arguments behind the program's path.
    static int parse(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "pyreload");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        return parse_options(static_cast<int>(arguments.size()), argv.data());
    }
};
