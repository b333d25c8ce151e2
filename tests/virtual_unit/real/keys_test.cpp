/*
 * Checks how one typed line becomes a key command with a count, or an error text meant for the
 * person typing. Both tests are tables that pass each line to parseKeyLine on its own, with
 * nothing carried over between lines.
 */
#include <gtest/gtest.h>

#include "keys.h"

namespace {

using vunit::KeyCommand;
using vunit::parseKeyLine;

// The count is 1 when none is typed, even for kinds that take none. Blanks and a trailing carriage
// return are dropped, so "c\t7\r" is 7 coins.
TEST(KeyLines, CommandsAndCounts) {
    struct Case {
        const char* line;
        KeyCommand::Kind kind;
        long count;
    } cases[] = {
        {"", KeyCommand::Nothing, 1},        {"   \t", KeyCommand::Nothing, 1},   {"c", KeyCommand::Coin, 1},
        {"  c  ", KeyCommand::Coin, 1},      {"c 250", KeyCommand::Coin, 250},   {"c\t7\r", KeyCommand::Coin, 7},
        {"b", KeyCommand::Bill, 1},          {"b 5", KeyCommand::Bill, 5},       {"c 100000", KeyCommand::Coin, 100000},
        {"s", KeyCommand::HoldSetup, 1},     {"r", KeyCommand::Restart, 1},      {"q", KeyCommand::Quit, 1},
        {"h", KeyCommand::Help, 1},          {"?", KeyCommand::Help, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto r = parseKeyLine(c.line);
        ASSERT_FALSE(r.err) << r.err.text();
        EXPECT_EQ(r.value.kind, c.kind);
        EXPECT_EQ(r.value.count, c.count);
    }
}

// The whole word has to match, so "coin" is not taken for "c". A count too large for its type gets
// the same message as 100001, the first value past the limit.
TEST(KeyLines, MistakesAreSaidNotGuessed) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"x", "unknown key \"x\" (h lists the keys)"},
        {"coin", "unknown key \"coin\" (h lists the keys)"},
        {"c 0", "\"c 0\": the count of pulses is a whole number from 1 to 100000"},
        {"c -3", "\"c -3\": the count of pulses is a whole number from 1 to 100000"},
        {"c 100001", "\"c 100001\": the count of pulses is a whole number from 1 to 100000"},
        {"c 99999999999999999999", "\"c 99999999999999999999\": the count of pulses is a whole number from 1 to 100000"},
        {"b 2x", "\"b 2x\": the count of pulses is a whole number from 1 to 100000"},
        {"r 2", "\"r 2\": r takes no count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto r = parseKeyLine(c.line);
        ASSERT_TRUE(r.err);
        EXPECT_EQ(r.err.text(), c.error);
    }
}

} // namespace
