// The listings' cut of a text at blanks and the references' wrapping under a label
// that rests on it: a word that just fits stays on the line, one character more
// goes to the next, a word longer than the column stands alone, and a label that
// reaches the indent puts the text on the line below.

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "text_table.h"
#include "wrap.h"

namespace {

struct PiecesCase {
    const char* name;
    const char* text;
    std::size_t width;
    std::vector<std::string> pieces;
};
void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class TextCut : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(TextCut, AtBlanksWithinTheWidth) {
    const PiecesCase& c = GetParam();
    EXPECT_EQ(cli::Pieces(c.text, c.width), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, TextCut,
    ::testing::Values(PiecesCase{"EmptyTextIsOneEmptyPiece", "", 10, {""}},
                      PiecesCase{"ShortTextIsOnePiece", "0 dark", 10, {"0 dark"}},
                      PiecesCase{"WordEndingAtTheWidthStays", "0 dark, 1 shown", 9, {"0 dark, 1", "shown"}},
                      PiecesCase{"OneCharacterMoreGoesOn", "0 dark, 1 shown", 8, {"0 dark,", "1 shown"}},
                      PiecesCase{"LongWordStandsAlone", "a dropstartindex b", 5, {"a", "dropstartindex", "b"}},
                      PiecesCase{"NoWidthPutsEachWordOnALine", "a b c", 0, {"a", "b", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WrappedUnder, TextStartsAtTheIndentAndWrapsWithinTheColumns) {
    // Indent 6, columns 16: ten characters of text a line.
    EXPECT_EQ(cli::WrappedUnder("key", "0 dark, 1 shown, 2 flashing", 6, 16),
              "key   0 dark, 1\n"
              "      shown, 2\n"
              "      flashing\n");
    EXPECT_EQ(cli::WrappedUnder("key", "", 6, 16), "key   \n");
}

TEST(WrappedUnder, LabelReachingTheIndentStandsAlone) {
    EXPECT_EQ(cli::WrappedUnder("doorindicator", "0 shut", 6, 16), "doorindicator\n      0 shut\n");
    EXPECT_EQ(cli::WrappedUnder("door2", "0 shut", 6, 16), "door2 0 shut\n");
}

TEST(WrappedUnder, ColumnsInsideTheIndentPutEachWordOnALine) {
    EXPECT_EQ(cli::WrappedUnder("k", "a b", 6, 4), "k     a\n      b\n");
}

}  // namespace
