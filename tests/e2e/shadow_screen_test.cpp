// The resident shell's shadow keeps its own cells, and writes plain text into
// them without libvterm's screen layer. It must end, after any output, cell
// for cell where libvterm's own screen ends when fed the same bytes (through
// the same guard, which both need): its characters and marks, widths, every
// attribute and colour, on the main and the alternate screen, and the cursor.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "platform/terminal/child_terminal.h"
#include "support/libvterm_screen.h"

namespace {

using shadow_check::difference;
using shadow_check::Reference;
using terminal::ChildTerminal;

// The pieces output is made of: text of every kind, and the sequences that
// move, erase, scroll, change the pen, the modes and the character sets.
const std::vector<std::string> PIECES = {
    "\r\n", "\r", "\n", "\b", "\t", "\x07", "\x7F", "\x1BM", "\x1B" "D", "\x1B" "E",
    "\xC3\xA9", "\xE2\x82\xAC", "\xE4\xB8\xAD\xE6\x96\x87", "e\xCC\x81", "\xCC\x81", "\xF0\x9F\x99\x82",
    "a\xCC\x80\xCC\x81", "\xEF\xBC\xA1", "\xFF", "\xC3",
    "\x1B[0m", "\x1B[1m", "\x1B[3m", "\x1B[4m", "\x1B[4:3m", "\x1B[5m", "\x1B[7m", "\x1B[9m", "\x1B[11m",
    "\x1B[31m", "\x1B[94m", "\x1B[38;5;200m", "\x1B[48;2;10;20;30m", "\x1B[39;49m", "\x1B[22;23;24;25;27;29m",
    "\x1B[A", "\x1B[5B", "\x1B[3C", "\x1B[2D", "\x1B[H", "\x1B[8;70H", "\x1B[30;100H", "\x1B[3G", "\x1B[99d",
    "\x1B[J", "\x1B[1J", "\x1B[2J", "\x1B[K", "\x1B[1K", "\x1B[2K", "\x1B[5X",
    "\x1B[3@", "\x1B[2P", "\x1B[2L", "\x1B[M", "\x1B[3S", "\x1B[2T",
    "\x1B[4h", "\x1B[4l", "\x1B[?7l", "\x1B[?7h", "\x1B[?6h", "\x1B[?6l", "\x1B[3;20r", "\x1B[r",
    "\x1B[?69h\x1B[5;60s", "\x1B[?69l",
    "\x1B(0", "\x1B(B", "\x1B)0", "\x0E", "\x0F", "\x1B*0\x1Bn", "\x1Bo", "\x1B+A", "\x1BN", "\x1B(A",
    "\x1B" "7", "\x1B" "8", "\x1B[s", "\x1B[u",
    "\x1B[?1049h", "\x1B[?1049l", "\x1B[?47h", "\x1B[?47l", "\x1B[?1047h", "\x1B[?1047l",
    "\x1B#6", "\x1B#3", "\x1B#4", "\x1B#5", "\x1B#8",
    "\x1B[1\"q", "\x1B[0\"q", "\x1B[?2J", "\x1B[?0K", "\x1B[?5h", "\x1B[?5l", "\x1B[!p", "\x1B" "c",
    "\x1B]0;a title\x07", "\x1B]8;;http://x\x1B\\", "\x1B[5b", "\x1B[?25l", "\x1B[?25h",
};

std::string random_text(std::mt19937& random, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += char(' ' + random() % 95);
    return text;
}

// A stream of pieces, text runs of any length and floods of lines among them.
std::string random_stream(std::mt19937& random, int pieces) {
    std::string stream;
    for (int i = 0; i < pieces; ++i) {
        unsigned kind = random() % 10;
        if (kind < 4) {
            stream += random_text(random, 1 + int(random() % (random() % 4 == 0 ? 400 : 60)));
        } else if (kind == 4 && random() % 4 == 0) {
            for (int line = int(random() % 120); line > 0; --line) stream += random_text(random, int(random() % 90)) + "\r\n";
        } else {
            stream += PIECES[random() % PIECES.size()];
        }
    }
    return stream;
}

TEST(ShadowScreen, EndsCellForCellWhereLibvtermsScreenEndsOnAnyOutput) {
    struct Size {
        int rows, columns;
    };
    const Size sizes[] = {{30, 100}, {24, 80}, {5, 12}, {1, 2}, {40, 255}};
    for (unsigned seed = 1; seed <= 500; ++seed) {
        std::mt19937 random(seed);
        Size size = sizes[seed % 5];
        ChildTerminal shadow;
        ChildTerminal::Screen screen;
        screen.rows = size.rows;
        screen.columns = size.columns;
        shadow.open(screen);
        Reference reference(size.rows, size.columns);
        std::string stream = random_stream(random, 300);
        // Fed in pieces of any size, so that sequences and characters are cut.
        for (size_t at = 0; at < stream.size();) {
            size_t length = std::min(stream.size() - at, size_t(1 + random() % (random() % 3 == 0 ? 6000 : 40)));
            std::string part = stream.substr(at, length);
            shadow.draw(part.data(), part.size());
            reference.feed(part);
            at += length;
            if (random() % 25 == 0 && seed % 3 == 0) {
                int rows = 1 + int(random() % 40), columns = 2 + int(random() % 120);
                shadow.resize(rows, columns);
                reference.resize(rows, columns);
            }
            std::string differs = difference(shadow, reference);
            ASSERT_EQ(differs, "") << "seed " << seed << ", after " << at << " of " << stream.size() << " bytes";
        }
    }
}

// The cases the direct writing of text must leave to libvterm, each shown
// against its screen on its own.
TEST(ShadowScreen, TextInEveryModeThatChangesWhereOrHowItLandsEndsAsInLibvterm) {
    std::mt19937 random(7);
    const std::string long_text = random_text(random, 230);
    const std::vector<std::string> cases = {
        "\x1B[4h" + long_text,                     // insert
        "\x1B[?6h\x1B[5;20r" + long_text,          // origin mode in a region
        "\x1B[?7l" + long_text,                    // no wrap
        "\x1B(0" + long_text + "\x1B(B" + long_text,   // line drawing, then ASCII again
        "\x1B)0\x0E" + long_text + "\x0F" + long_text,
        "\x1B*0\x1Bn" + long_text + "\x0F" + long_text,
        "\x1BN" + long_text,                       // a single shift
        "\x1B#6" + long_text + "\r\n" + long_text, // a double-width line
        "\x1B[1\"q" + long_text + "\x1B[0\"q\x1B[H\x1B[?2J",   // protected, then selective erase
        long_text + "\xCC\x81" + long_text,        // a combining mark after a run
        "\x1B[10;98H" + long_text,                 // starting near the edge
        "\x1B[?1049h" + long_text + "\x1B[?1049l" + long_text,
    };
    for (const std::string& output : cases) {
        ChildTerminal shadow;
        ChildTerminal::Screen screen;
        screen.rows = 30;
        screen.columns = 100;
        shadow.open(screen);
        Reference reference(30, 100);
        shadow.draw(output.data(), output.size());
        reference.feed(output);
        EXPECT_EQ(difference(shadow, reference), "") << output.substr(0, 20);
    }
}

}  // namespace
