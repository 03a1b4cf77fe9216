// Writes the splash window's animation: a label with a bar code on the
// splash window's navy, crossed by a reader's red scan line, as an animated
// GIF. The window plays whatever image format the file holds, so the file
// keeps the name the window looks for.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSize = 160;
constexpr int kFrames = 24;
enum : uint8_t { Navy, White, Black, Red };

// Bar widths in modules, bar first, of a bar code that fits the label.
const int kPattern[] = {1, 1, 1, 3, 2, 1, 1, 2, 2, 1, 2, 2, 1, 1, 4, 1,
                        1, 1, 3, 1, 2, 1, 1, 2, 1, 1, 1, 1, 1, 2, 2};
constexpr int kModule = 2;

std::vector<uint8_t> Frame(int index)
{
    std::vector<uint8_t> pixels(kSize * kSize, Navy);
    const auto fill = [&](int x0, int y0, int x1, int y1, uint8_t colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[static_cast<size_t>(y * kSize + x)] = colour;
    };
    fill(16, 36, 144, 124, White);
    int modules = 0;
    for (const int m : kPattern)
        modules += m;
    int x = 16 + (128 - modules * kModule) / 2;
    bool bar = true;
    for (const int m : kPattern) {
        if (bar)
            fill(x, 46, x + kModule * m, 114, Black);
        x += kModule * m;
        bar = !bar;
    }
    // The scan line sweeps down the label and back.
    const int half = kFrames / 2;
    const int step = index < half ? index : kFrames - index;
    const int y = 40 + step * 80 / half;
    fill(6, y, 154, y + 2, Red);
    return pixels;
}

// Variable-width LZW as GIF packs it. The code width stays at nine bits:
// the table is cleared before it would need a tenth.
std::vector<uint8_t> Compress(const std::vector<uint8_t> &pixels)
{
    constexpr int kMinCodeSize = 8, kClear = 256, kEnd = 257, kFirst = 258, kLast = 510;
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    const auto emit = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        count += kMinCodeSize + 1;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    std::map<std::pair<int, int>, int> table;
    int next = kFirst;
    emit(kClear);
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const int k = pixels[i];
        const auto found = table.find({prefix, k});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        if (next < kLast) {
            table[{prefix, k}] = next++;
        } else {
            emit(kClear);
            table.clear();
            next = kFirst;
        }
        prefix = k;
    }
    emit(prefix);
    emit(kEnd);
    if (count > 0)
        out.push_back(static_cast<uint8_t>(bits & 0xFF));
    return out;
}

void Word(std::string &gif, int value)
{
    gif += static_cast<char>(value & 0xFF);
    gif += static_cast<char>((value >> 8) & 0xFF);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_splash <output file>\n");
        return 2;
    }
    std::string gif = "GIF89a";
    Word(gif, kSize);
    Word(gif, kSize);
    gif += static_cast<char>(0x91); // global table of 4 colours
    gif += '\0';
    gif += '\0';
    const uint8_t palette[] = {0, 0, 128, 255, 255, 255, 0, 0, 0, 224, 0, 0};
    gif.append(reinterpret_cast<const char *>(palette), sizeof palette);
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever
    for (int f = 0; f < kFrames; ++f) {
        gif += std::string("\x21\xF9\x04\x00", 4);
        Word(gif, 8); // hundredths of a second
        gif += std::string("\x00\x00", 2);
        gif += '\x2C';
        Word(gif, 0);
        Word(gif, 0);
        Word(gif, kSize);
        Word(gif, kSize);
        gif += '\0';
        gif += '\x08';
        const std::vector<uint8_t> data = Compress(Frame(f));
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, data.size() - at);
            gif += static_cast<char>(n);
            gif.append(reinterpret_cast<const char *>(data.data() + at), n);
        }
        gif += '\0';
    }
    gif += '\x3B';
    FILE *file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(gif.data(), 1, gif.size(), file) != gif.size() || std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
