// A GoogleTest fixture for the tests that record into a model by hand, as the scanner would.
#pragma once

#include "xref/cross_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// Each test records into a model of its own.
class recording_test : public ::testing::Test {
  protected:
    // The scanner's position: inside script, and inside proc when it is not empty.
    place at(std::string_view script, std::string_view proc = {}, int line = 0) {
        return {keep_name(xref.names, script), proc.empty() ? NO_NAME : keep_name(xref.names, proc),
                line};
    }
    void plays(const place& where, std::string name) {
        record_script_call(xref, where, name, reference_kind::play);
    }
    void calls(const place& where, std::string name) { record_proc_call(xref, where, name); }
    // A definition, as the recorder makes it: of the name already in its Name() form.
    void defines(const place& where, std::string_view name) {
        register_procedure(xref, where, keep_name(xref.names, name));
    }

    cross_reference xref;
};
