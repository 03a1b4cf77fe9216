// A scan store built by hand for the report tests: every value the reports
// print is chosen here, so that the expected texts can be written out in
// full from the report layouts instead of from the code that makes them.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QLocale>

#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

#include <kestrel.h>

#include "reportvalues.h"

// Store times print in local time: the tests fix the zone to UTC.
inline bool UseUtcForStoreTimes()
{
    qputenv("TZ", "UTC");
    tzset();
    return true;
}

struct ReportStore {
    struct Scan {
        uint32_t errors = 0;
        uint16_t dflags = 0;
        check_result checks[2] = {{-2, -2, 0}, {-2, -2, 0}};
        int left = 0, right = 0; // margin states
    };

    // 2023-11-14 22:13:20 UTC.
    static constexpr uint32_t kTime = 1700000000;

    int symbology = SYMB_EAN;
    QByteArray text = "5901234123457";
    uint16_t aperture = 150;
    traditional_params trad{0.12f, 2.5f, 0.f, 0.85f, 0.215f, 330.f, 0.f};
    decode_params params{52, 823, 771, 3, 437, 0.7349f, 0.121f, 0.623f, 0, 0, 0, 0, 0};
    profile_grades grades{4, 4, 0, 2, 3, 3, 4, 1.45f};
    unsigned flags = 0;
    uint16_t barCount = 59;
    std::vector<Scan> scans = {Scan{}, Scan{0, DFLAG_NEGATIVE_IMAGE, {{7, 3, 0}, {-2, -2, 0}}, 5, 2}};
    reader_record reader{};
    const char *note = "2.1.0.0; 3.4.5.6";

    ReportStore()
    {
        reader.SerialNumber = 0x2A;
        reader.Wavelength = 660;
        reader.ReaderType = 1;
        reader.admin = 0;
        reader.admax = 1000;
    }

    // The store of the values above; valid until the next call.
    const polyscan *Build()
    {
        text_ = text;
        textArray_ = char_array{static_cast<int32_t>(text_.size()), static_cast<int32_t>(text_.size()), text_.data(), -1};
        symbology_ = symbology;
        views_.assign(1, scan_analysis{});
        views_[0] = scan_analysis{&symbology_, nullptr, &textArray_, nullptr, &trad, &params, &grades, 0, aperture};
        decodes_.clear();
        elements_.clear();
        measures_.clear();
        slots_.clear();
        for (const Scan &s : scans) {
            scan_decode d{};
            d.errors = s.errors;
            d.dflags = s.dflags;
            d.symbology = symbology;
            d.checks[0] = s.checks[0];
            d.checks[1] = s.checks[1];
            decodes_.push_back(d);
            element_list e{};
            e.margins[0].status = s.left;
            e.margins[1].status = s.right;
            elements_.push_back(e);
            measures_.push_back(char_measure{0, nullptr, barCount, nullptr});
            slots_.push_back(scan_slot{&decodes_.back(), nullptr, &elements_.back(), &measures_.back(), nullptr, 0xFFFF, 0});
        }
        std::memset(note_, 0, sizeof note_);
        std::strncpy(note_, note, sizeof note_ - 1);
        store_ = polyscan{};
        store_.capacity = store_.limit = 10;
        store_.count = static_cast<uint16_t>(slots_.size());
        store_.slots = slots_.data();
        store_.reference = 0;
        store_.flags = static_cast<uint16_t>(flags);
        store_.views = views_.data();
        store_.time = kTime;
        store_.reader = &reader;
        store_.note = note_;
        return &store_;
    }

    // The report inputs of the store: an ISBN result, an unnamed entry that
    // no report shows, and a job reference.
    TReportInputs Inputs()
    {
        TReportInputs inputs;
        inputs.Store = Build();
        inputs.Items = {TPluginResultItem{QStringLiteral("EAN-13"), QString::fromLatin1(text), 0, QString()},
                        TPluginResultItem{QStringLiteral("ISBN"), QStringLiteral("978-0-306-40615-7"), 1, QStringLiteral("ISBN check")},
                        TPluginResultItem{QString(), QStringLiteral("hidden"), 1, QStringLiteral("Nameless")},
                        TPluginResultItem{QStringLiteral("JobRef"), QStringLiteral("JOB-7"), 2, QStringLiteral("Job reference")}};
        inputs.SymbologyCaption = QStringLiteral("EAN-13");
        inputs.CheckText = QStringLiteral("7 OK");
        inputs.Locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        return inputs;
    }

private:
    QByteArray text_;
    char_array textArray_{};
    int32_t symbology_ = 0;
    std::vector<scan_analysis> views_;
    std::deque<scan_decode> decodes_;
    std::deque<element_list> elements_;
    std::deque<char_measure> measures_;
    std::vector<scan_slot> slots_;
    char note_[TESSERA_NOTE_SIZE]{};
    polyscan store_{};
};
