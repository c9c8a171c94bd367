#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "common/error.h"

namespace tonemak {
namespace {

struct Translation {
    const char* name;
    std::exception_ptr thrown;
    int number;
    const char* what;
};

// One table for both clients: the window's message box and the command line's error line take
// their number and text from here.
TEST(ErrorFromException, GivesEveryFailureTheNumberBothClientsReport) {
    const Translation rows[] = {
        {"the program's own error",
         std::make_exception_ptr(Error(ErrorCode::DiskFull, "short write", "/out/GAME.wav")), 61,
         "Disk full (short write): /out/GAME.wav"},
        {"out of memory", std::make_exception_ptr(std::bad_alloc()), 7, "Out of memory"},
        {"a size beyond what can be held",
         std::make_exception_ptr(std::length_error("basic_string::_M_create")), 7,
         "Out of memory (basic_string::_M_create)"},
        // The image tests its own indices and raises 9 itself; a library's out_of_range is a fault.
        {"a library's index error",
         std::make_exception_ptr(std::out_of_range("vector::_M_range_check")), 51,
         "Internal error (vector::_M_range_check)"},
        {"another library exception", std::make_exception_ptr(std::runtime_error("unforeseen")), 51,
         "Internal error (unforeseen)"},
        {"Interrupted met outside a close", std::make_exception_ptr(Interrupted()), 51,
         "Internal error (interrupted)"},
        {"no exception at all", std::make_exception_ptr(42), 51, "Internal error"},
        {"nothing thrown", nullptr, 51, "Internal error"},
    };
    for (const Translation& row : rows) {
        SCOPED_TRACE(row.name);
        const Error error = errorFromException(row.thrown);
        EXPECT_EQ(error.number(), row.number);
        EXPECT_EQ(std::string(error.what()), row.what);
    }
}

}  // namespace
}  // namespace tonemak
