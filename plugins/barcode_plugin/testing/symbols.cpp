/*
 * Draws EAN and UPC symbols as test pictures. symbolModules turns a text into element widths
 * counted in modules, with spaces at even and bars at odd places, beginning and ending with a
 * quiet zone. symbolWidths scales that list, and drawSymbol paints it into a grey picture, relying
 * on the same alternation to choose the grey. withCheckDigit completes a number so that it can
 * serve as the text.
 */
#include "plugins/barcode_plugin/testing/symbols.hpp"

#include <stdexcept>

namespace barcode {

namespace {

// Set A, space first; set B is set A mirrored; set C is set A with the bar first.
const char* const setA[10] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112"};
// Indexed by the first digit of the number, which has no bars of its own: it shows only in the
// choice of sets for the six digits after it.
const char* const ean13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                     "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// Indexed by the check digit, which like the number system is not drawn but carried by the sets.
const char* const upceParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                    "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};

// Appends the four widths of a digit, seven modules in all. For set B they are read backwards:
// digit 0 is 3211 in set A and 1123 in set B. Set C needs no case of its own, because an element's
// place in the list decides whether it is a bar.
void put(std::vector<int>& m, int digit, char set) {
    const std::string a = setA[digit];
    for (int i = 0; i < 4; ++i)
        m.push_back((set == 'B' ? a[3 - i] : a[i]) - '0');
}

// Each guard element is one module wide. The number of elements matters: 3, 5 or 6 of them keep
// the alternation right for what follows.
void guard(std::vector<int>& m, int n) {
    m.insert(m.end(), n, 1);
}

} // namespace

// A negative quiet zone stands for the usual width of the symbology; zero or more is taken as
// given. A text of the wrong length throws std::invalid_argument, but the check digit is not
// verified. An EAN-13 gives 1 + 3 + 24 + 5 + 24 + 3 + 1 = 61 elements, an odd number, so the list
// ends on a space.
std::vector<int> symbolModules(Symbology type, const std::string& text, int leftQuiet, int rightQuiet) {
    auto digit = [&](size_t i) { return text.at(i) - '0'; };
    std::vector<int> m;
    switch (type) {
    case Symbology::Ean13:
    case Symbology::Upca: {
        // A UPC-A is drawn as the EAN-13 with a leading 0, whose parity is all A; the length check
        // therefore asks for 12 digits here.
        const std::string t = type == Symbology::Upca ? "0" + text : text;
        if (t.size() != 13)
            throw std::invalid_argument("symbol text");
        auto d = [&](size_t i) { return t[i] - '0'; };
        m.push_back(leftQuiet < 0 ? (type == Symbology::Upca ? 9 : 11) : leftQuiet);
        guard(m, 3);
        for (int i = 0; i < 6; ++i)
            put(m, d(1 + i), ean13Parity[d(0)][i]);
        guard(m, 5);
        for (int i = 0; i < 6; ++i)
            put(m, d(7 + i), 'C');
        guard(m, 3);
        m.push_back(rightQuiet < 0 ? (type == Symbology::Upca ? 9 : 7) : rightQuiet);
        break;
    }
    case Symbology::Ean8:
        if (text.size() != 8)
            throw std::invalid_argument("symbol text");
        m.push_back(leftQuiet < 0 ? 7 : leftQuiet);
        guard(m, 3);
        for (int i = 0; i < 4; ++i)
            put(m, digit(i), 'A');
        guard(m, 5);
        for (int i = 4; i < 8; ++i)
            put(m, digit(i), 'C');
        guard(m, 3);
        m.push_back(rightQuiet < 0 ? 7 : rightQuiet);
        break;
    case Symbology::Upce:
        if (text.size() != 8)
            throw std::invalid_argument("symbol text");
        m.push_back(leftQuiet < 0 ? 9 : leftQuiet);
        guard(m, 3);
        // Number system 1 takes the parities of number system 0 the other way round.
        for (int i = 1; i <= 6; ++i) {
            // Only digits 1 to 6 are drawn; digit 7 picks the row of sets and digit 0 decides
            // whether the row is swapped.
            const char set = upceParity[digit(7)][i - 1];
            put(m, digit(i), digit(0) == 1 ? (set == 'A' ? 'B' : 'A') : set);
        }
        guard(m, 6);
        m.push_back(rightQuiet < 0 ? 7 : rightQuiet);
        break;
    }
    return m;
}

// Takes the digits without the check digit and returns them with it. A UPC-E is expanded for the
// sum only: 0123456 ends in 6 and becomes 01234500006, whose weighted sum is 45, so the result is
// 01234565.
std::string withCheckDigit(Symbology type, const std::string& digits) {
    std::string number = digits;
    if (type == Symbology::Upce) {
        // The UPC-A number that the six data digits stand for, its zeros put back where the last digit says.
        const std::string d = digits.substr(1, 6);
        const char last = d[5];
        const std::string body = last <= '2'   ? d.substr(0, 2) + last + "0000" + d.substr(2, 3)
                                 : last == '3' ? d.substr(0, 3) + "00000" + d.substr(3, 2)
                                 : last == '4' ? d.substr(0, 4) + "00000" + d.substr(4, 1)
                                               : d.substr(0, 5) + "0000" + last;
        number = digits.substr(0, 1) + body;
    }
    // Weight 3 on the digit next to the check digit, then 1 and 3 in turn towards the front.
    int sum = 0;
    for (size_t i = 0; i < number.size(); ++i)
        sum += (number[number.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return digits + char('0' + (10 - sum % 10) % 10);
}

std::vector<float> symbolWidths(Symbology type, const std::string& text, float module, int leftQuiet, int rightQuiet) {
    std::vector<float> w;
    for (int m : symbolModules(type, text, leftQuiet, rightQuiet))
        w.push_back(float(m) * module);
    return w;
}

GreyPicture drawSymbol(const SymbolDrawing& d, int width, int height) {
    GreyPicture p{width, height, std::vector<uint8_t>(size_t(width) * height, d.paper)};
    std::vector<int> modules = symbolModules(d.type, d.text, d.leftQuiet, d.rightQuiet);
    if (d.fenced) {
        // Adds a bar two modules wide outside each quiet zone. The elements of width 0 draw
        // nothing; they keep the bars at odd places.
        modules.insert(modules.begin(), {0, 2});
        modules.insert(modules.end(), {2, 0});
    }
    int length = 0;
    for (int m : modules)
        length += m * d.module;
    const int along = d.lying ? height : width, across = d.lying ? width : height;
    // Centres the symbol. The start is negative if the symbol is longer than the picture, and the
    // test in the loop then cuts off both ends.
    int pos = (along - length) / 2;
    const int top = (across - d.height) / 2;
    for (size_t e = 0; e < modules.size(); ++e) {
        const bool fence = d.fenced && (e < 2 || e + 2 >= modules.size());
        const uint8_t grey = e % 2 == 0 ? (fence ? d.paper : d.space) : d.bar;
        // pos runs on from one element to the next, so elements join without gaps.
        for (int i = 0; i < modules[e] * d.module; ++i, ++pos)
            for (int k = top; k < top + d.height; ++k)
                if (pos >= 0 && pos < along)
                    (d.lying ? p.at(k, pos) : p.at(pos, k)) = grey;
    }
    return p;
}

// Reading the pixels from last to first turns the picture by 180 degrees; width and height stay
// the same.
GreyPicture turned(const GreyPicture& p) {
    GreyPicture t = p;
    for (size_t i = 0; i < p.pixels.size(); ++i)
        t.pixels[i] = p.pixels[p.pixels.size() - 1 - i];
    return t;
}

// The view points into the picture's own pixels, so the picture must outlive it.
ImageView viewOf(const GreyPicture& p) {
    return {1, p.width, p.height, p.pixels.data(), p.width};
}

} // namespace barcode
