// A fixture for tests that record scripts and calls as the scanner does.
#pragma once

#include "common/scan_state.h"
#include "testing.h"
#include "xref/registry.h"

#include <gtest/gtest.h>

#include <string>

class recording_test : public ::testing::Test {
  protected:
    void SetUp() override { reset_state(); }
    void TearDown() override { reset_state(); } // later tests start from defaults too

    // The scanner's position: inside script, and inside proc when it is not empty.
    static void reading(const std::string& script, const std::string& proc = "") {
        scan.script_name = script;
        scan.proc_name = proc;
    }
    static void plays(std::string name) { record_script_call(name); }
    static void calls_proc(std::string name) { record_proc_call(name); }
};
