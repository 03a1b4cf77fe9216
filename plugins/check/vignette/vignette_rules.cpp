/*
 * Checks a 16-character vignette in four parts, building the window's View and the answer
 * together. Success starts true, and each failing part clears it and turns its own light red; a
 * wrong length returns before any part, leaving all lights neutral and output empty. Texts are
 * Windows-1252 bytes that the window converts. answer gives 1 or -1 with the formatted code, so a
 * wrong length replaces the host's output with an empty text.
 */
#include "vignette_rules.h"

#include <algorithm>

namespace vignette {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

Checked CheckVignette(std::string_view d)
{
    Checked c;
    c.success = true;
    View &v = c.view;
    auto fail = [&](size_t light) {
        v.lights[light] = Light::red;
        c.success = false;
    };

    if (d.size() != 16) {
        v.code = std::string(d);
        v.verdict = "Le code doit faire 16 chiffres!";
        v.verdict_red = true;
        c.success = false;
        return c;
    }
    // Groups 1, 7, 6 and 2 characters: "6123456200015000" becomes "6 1234562 000150 00".
    c.output.append(d.substr(0, 1)).append(" ").append(d.substr(1, 7)).append(" ");
    c.output.append(d.substr(8, 6)).append(" ").append(d.substr(14, 2));
    v.code = c.output;

    // Tariff digit.
    switch (d[0]) {
    case '2':
        v.first = "2 - Allopathie T.P.A. 65%";
        break;
    case '4':
        v.first = "4 - Allopathie T.P.A. 35%";
        break;
    case '5':
        v.first = "5 - Allopathie T.P.A. 0%";
        break;
    case '6':
    case '7':
        v.first = std::string(1, d[0]) + " - G.P.P. Hom\xE9opathie";
        break;
    default:
        v.first = "Incorrect (doit \xEAtre 2,4,5,6 ou 7)";
        fail(0);
        break;
    }
    // Green unless the tariff digit failed above.
    if (v.lights[0] != Light::red)
        v.lights[0] = Light::green;

    // CIP and its key.
    const int key = CipKey(d.substr(1, 7));
    // A non-digit key position reads as -1.
    const int read = is_digit(d[7]) ? d[7] - '0' : -1;
    if (key == read) {
        v.cip = std::string(d.substr(1, 7));
        v.lights[1] = Light::green;
    } else {
        v.cip = key == 10 ? std::string("CIP incorrect (car cl\xE9 = 10)")
                          : "Cl\xE9 de contr\xF4le incorrecte (devrait \xEAtre: " + std::to_string(key) + ")";
        fail(1);
    }

    // Price in euros: the whole euros without leading zeros.
    const std::string_view euros = d.substr(8, 4);
    int whole = 0;
    // The euros become a number, dropping leading zeros ("0001" gives 1); if any is not a digit
    // they stay 0. The cents are copied unchecked, and this light is always green.
    if (std::all_of(euros.begin(), euros.end(), is_digit))
        for (char e : euros)
            whole = whole * 10 + (e - '0');
    // 0x80 is the euro in Windows-1252: "000150" shows as €1.50.
    v.price = "\x80" + std::to_string(whole) + "." + std::string(d.substr(12, 2));
    v.lights[2] = Light::green;

    // Tariff pair.
    const std::string_view pair = d.substr(14, 2);
    if (pair == "00" || pair == "01") {
        v.tariff = std::string(pair);
        v.lights[3] = Light::green;
    } else {
        v.tariff = "Incorrect (doit \xEAtre 00 ou 01)";
        fail(3);
    }

    v.verdict = c.success ? "Correct!" : "Incorrect!";
    v.verdict_red = !c.success;
    return c;
}

qmxkit::Answer answer(const Checked &checked)
{
    return {checked.success ? 1 : -1, "Vignette", checked.output};
}

} // namespace vignette
