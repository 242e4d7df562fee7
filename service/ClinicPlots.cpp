/*
 * Appends a player's results to the page as three SVG charts. Given no data, an entry point writes
 * nothing; otherwise it opens the svg, then adds grid, data, axis labels and legend, and closes
 * the svg itself. SVG paints in document order, so the grid has to come before the data that lies
 * over it. The charts share one frame, 56 to 700 across and 40 to 240 down; as y grows downwards
 * in SVG, values are subtracted from the bottom edge.
 */
#include "service/ClinicPlots.h"

#include <algorithm>

#include "service/Html.h"

namespace service {

namespace {

// The margin left of LEFT holds the grid labels and the strip above TOP the legend; each plot
// passes its own bottom edge.
constexpr double LEFT = 56, RIGHT = 700, TOP = 40;
const char* const LEFT_COLOUR = "#0072b2";
const char* const RIGHT_COLOUR = "#c62828";  // left blue, right red, as everywhere
const char* const RIGHT_DASH = "7 4";

void num(std::string& out, double v) { Html::number(out, v, 1); }

// Leaves the svg element open: the caller adds the closing tag after its last shape. `id` is
// written unescaped and starts the ids of the title and desc; ids must be unique in an HTML page,
// so each plot can stand there once.
void open(std::string& out, const char* id, double height, const char* title, const std::string& desc) {
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" viewBox=\"0 0 720 ";
    num(out, height);
    out += "\" role=\"img\" aria-labelledby=\"";
    out += id;
    out += "-t ";
    out += id;
    out += "-d\"><title id=\"";
    out += id;
    out += "-t\">";
    Html::escape(out, title);
    out += "</title><desc id=\"";
    out += id;
    out += "-d\">";
    Html::escape(out, desc);
    out += "</desc><rect width=\"720\" height=\"";
    num(out, height);
    out += "\" fill=\"#fff\"/>";
}

// `y` is the baseline of the text. Only `content` is escaped, so `anchor` and `cls` must be fixed
// words; for no class pass an empty string, not null, as `cls` is dereferenced.
void text(std::string& out, double x, double y, const char* anchor, std::string_view content, const char* cls = "") {
    out += "<text x=\"";
    num(out, x);
    out += "\" y=\"";
    num(out, y);
    out += "\" text-anchor=\"";
    out += anchor;
    out += '"';
    if (*cls) {
        out += " class=\"";
        out += cls;
        out += '"';
    }
    out += '>';
    Html::escape(out, content);
    out += "</text>";
}

void hline(std::string& out, double y, const char* stroke, double width) {
    out += "<line x1=\"";
    num(out, LEFT);
    out += "\" x2=\"";
    num(out, RIGHT);
    out += "\" y1=\"";
    num(out, y);
    out += "\" y2=\"";
    num(out, y);
    out += "\" stroke=\"";
    out += stroke;
    out += "\" stroke-width=\"";
    num(out, width);
    out += "\"/>";
}

// Horizontal grid lines from `min` to `max` every `step`, labelled on the left; the zero
// line darker.
void grid(std::string& out, double bottom, int min, int max, int step, const char* unit, bool signedLabels) {
    // `step` has to divide max - min, or the line at `max` is left out. With bottom 240 and a
    // range of 0 to 100, v = 25 gives 240 - 200 * 25 / 100 = 190; from -100 to 100, zero lies at
    // 140.
    for (int v = min; v <= max; v += step) {
        const double y = bottom - (bottom - TOP) * (v - min) / static_cast<double>(max - min);
        hline(out, y, v == 0 ? "#444" : "#ddd", v == 0 && min < 0 ? 1.5 : 1);
        text(out, LEFT - 6, y + 4, "end", (signedLabels && v > 0 ? "+" : "") + std::to_string(v) + unit);
    }
}

// A marker centred on (x, y): a filled circle for the left ear, an open square for the
// right, a diamond for the laterality index.
enum class Marker { Circle, Square, Diamond };

// Writes the bare shape without a colour: fill and stroke are inherited from the group that the
// caller wraps around it.
void marker(std::string& out, Marker m, double x, double y, double r) {
    switch (m) {
        case Marker::Circle:
            out += "<circle cx=\"";
            num(out, x);
            out += "\" cy=\"";
            num(out, y);
            out += "\" r=\"";
            num(out, r);
            out += "\"/>";
            break;
        case Marker::Square:
            out += "<rect x=\"";
            num(out, x - r);
            out += "\" y=\"";
            num(out, y - r);
            out += "\" width=\"";
            num(out, 2 * r);
            out += "\" height=\"";
            num(out, 2 * r);
            out += "\"/>";
            break;
        case Marker::Diamond:
            // From the top corner three relative strokes go to the right, bottom and left corners,
            // and z closes the fourth side. A half diagonal of 1.3 r gives an area of 3.38 r²,
            // between the circle's 3.14 and the square's 4, so the shapes look alike in size.
            out += "<path d=\"M";
            num(out, x);
            out += ' ';
            num(out, y - r * 1.3);
            out += 'l';
            num(out, r * 1.3);
            out += ' ';
            num(out, r * 1.3);
            out += 'l';
            num(out, -r * 1.3);
            out += ' ';
            num(out, r * 1.3);
            out += 'l';
            num(out, -r * 1.3);
            out += ' ';
            num(out, -r * 1.3);
            out += "z\"/>";
            break;
    }
}

struct Series {
    Marker shape;
    const char* colour;
    const char* dash;  // empty: solid
    bool filled;
};

const Series LEFT_EAR{Marker::Circle, LEFT_COLOUR, "", true};
const Series RIGHT_EAR{Marker::Square, RIGHT_COLOUR, RIGHT_DASH, false};
const Series INDEX{Marker::Diamond, "#333", "", true};

// Adds attributes to a tag that the caller has begun and must still close. A line needs fill none,
// as SVG would otherwise fill the path's area with black.
void seriesStyle(std::string& out, const Series& s, bool forLine) {
    out += " stroke=\"";
    out += s.colour;
    out += "\" stroke-width=\"";
    out += forLine ? "2" : "1.5";
    out += '"';
    if (forLine) {
        out += " fill=\"none\"";
        if (*s.dash) {
            out += " stroke-dasharray=\"";
            out += s.dash;
            out += '"';
        }
    } else {
        out += " fill=\"";
        // An open marker is filled with white rather than none, so that the line behind it does
        // not show through.
        out += s.filled ? s.colour : "#fff";
        out += '"';
    }
}

void legendEntry(std::string& out, const Series& s, double x, std::string_view label) {
    out += "<path d=\"M";
    num(out, x);
    out += " 18h34\"";
    seriesStyle(out, s, true);
    out += "/><g";
    seriesStyle(out, s, false);
    out += '>';
    marker(out, s.shape, x + 17, 18, 4);
    out += "</g>";
    text(out, x + 42, 22, "start", label);
}

// Days spread by date, so that days without play leave their gap.
class DayAxis {
public:
    // `days` must not be empty and must run from earliest to latest, as only its ends are read.
    // `_first` has to stay declared before `_span`, which is worked out from it: members are
    // initialised in the order of declaration.
    explicit DayAxis(const std::vector<DayFigures>& days)
        : _first(days.front().day.daysSinceEpoch()), _span(days.back().day.daysSinceEpoch() - _first) {}

    double x(const CivilDate& day) const {
        // A single day leaves no span to divide by, so it goes in the middle. With a span of 10,
        // the fourth day after the first lies at 56 + 644 * 4 / 10 = 313.6.
        if (_span == 0) return (LEFT + RIGHT) / 2;
        return LEFT + (RIGHT - LEFT) * static_cast<double>(day.daysSinceEpoch() - _first) / static_cast<double>(_span);
    }

    void labels(std::string& out, const std::vector<DayFigures>& days, double y) const {
        if (_span == 0) return text(out, x(days.front().day), y, "middle", days.front().day.text());
        // At most six labels, and no date twice: a span of 3 gives ticks on days 0, 1, 2 and 3.
        // `_span` is not zero here, so neither is the divisor `ticks`.
        const int ticks = static_cast<int>(std::min<long>(_span, 5));
        for (int i = 0; i <= ticks; ++i) {
            // The division rounds down to a whole day: a span of 12 gives days 0, 2, 4, 7, 9 and
            // 12. The label is placed at that rounded day, so date and position agree.
            const long day = _first + _span * i / ticks;
            const CivilDate d = CivilDate::fromDaysSinceEpoch(day);
            text(out, x(d), y, i == 0 ? "start" : i == ticks ? "end" : "middle", d.text());
        }
    }

private:
    long _first, _span;
};

// A line through the days that have a value, broken where a day has none, with a marker on
// every point.
template <typename Value>
void dayLine(std::string& out, const std::vector<DayFigures>& days, const DayAxis& axis, const Series& s, Value value,
             double bottom, double min, double max) {
    const double r = days.size() > 120 ? 2 : days.size() > 40 ? 2.8 : 3.8;
    // The markers are gathered apart because the path's d attribute is still being written during
    // the loop; added later, they also lie over the line.
    std::string marks;
    out += "<path d=\"";
    bool drawing = false;
    for (const DayFigures& d : days) {
        const std::optional<double> v = value(d);
        if (!v) {
            drawing = false;
            continue;
        }
        const double x = axis.x(d.day);
        const double y = bottom - (bottom - TOP) * (*v - min) / (max - min);
        // M lifts the pen, for the first point and after a gap. A day with gaps on both sides
        // gives an M without an L, so only its marker shows.
        out += drawing ? 'L' : 'M';
        num(out, x);
        out += ' ';
        num(out, y);
        drawing = true;
        marker(marks, s.shape, x, y, r);
    }
    out += '"';
    seriesStyle(out, s, true);
    out += "/><g";
    seriesStyle(out, s, false);
    out += '>';
    out += marks;
    out += "</g>";
}

}  // namespace

void ClinicPlots::percentOverDays(std::string& out, const std::vector<DayFigures>& days) {
    if (days.empty()) return;
    const double bottom = 240;
    open(out, "plot-days", 270, "Percent correct per ear over the days",
         "Percent correct of the left ear (solid line, filled circles) and of the right ear (dashed line, open "
         "squares) on each day of play, from " +
             days.front().day.text() + " to " + days.back().day.text() + ".");
    grid(out, bottom, 0, 100, 25, " %", false);
    const DayAxis axis(days);
    dayLine(
        out, days, axis, LEFT_EAR, [](const DayFigures& d) { return d.left.percent(); }, bottom, 0, 100);
    dayLine(
        out, days, axis, RIGHT_EAR, [](const DayFigures& d) { return d.right.percent(); }, bottom, 0, 100);
    axis.labels(out, days, bottom + 20);
    legendEntry(out, LEFT_EAR, LEFT, "Left ear");
    legendEntry(out, RIGHT_EAR, LEFT + 150, "Right ear");
    out += "</svg>";
}

void ClinicPlots::lateralityOverDays(std::string& out, const std::vector<DayFigures>& days) {
    if (days.empty()) return;
    const double bottom = 240;
    open(out, "plot-li", 270, "Laterality index over the days",
         "The laterality index of each day of play, from -100 to 100: above zero a right-ear advantage, below zero "
         "a left-ear advantage.");
    grid(out, bottom, -100, 100, 50, "", true);
    text(out, LEFT + 6, TOP + 14, "start", "right-ear advantage", "note");
    text(out, LEFT + 6, bottom - 6, "start", "left-ear advantage", "note");
    const DayAxis axis(days);
    // An index of 20 lies at 240 - 200 * 120 / 200 = 120, above the zero line at 140.
    dayLine(
        out, days, axis, INDEX, [](const DayFigures& d) { return d.laterality(); }, bottom, -100, 100);
    axis.labels(out, days, bottom + 20);
    legendEntry(out, INDEX, LEFT, "(R \u2212 L) / (R + L) \u00d7 100 of the correct answers");
    out += "</svg>";
}

void ClinicPlots::overlapBars(std::string& out, const std::vector<OverlapFigures>& overlaps) {
    if (overlaps.empty()) return;
    const double bottom = 240;
    open(out, "plot-overlap", 290, "Percent correct per ear by overlap",
         "Bars of percent correct for the left ear (solid) and the right ear (hatched) at each overlap of the two "
         "ears' sounds, from one after the other (0) to both at once (1).");
    out +=
        "<defs><pattern id=\"hatch-right\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#fff\"/><line x1=\"1.5\" "
        "y1=\"0\" x2=\"1.5\" y2=\"6\" stroke=\"";
    out += RIGHT_COLOUR;
    out += "\" stroke-width=\"3\"/></pattern></defs>";
    grid(out, bottom, 0, 100, 25, " %", false);
    const double group = (RIGHT - LEFT) / static_cast<double>(overlaps.size());
    // Two bars take 0.64 of a group and the rest separates it from its neighbours. Five overlaps
    // give groups of 128.8 and bars of 41.2; four give 161, where 51.5 is cut to 48.
    const double bar = std::min(48.0, group * 0.32);
    for (std::size_t i = 0; i < overlaps.size(); ++i) {
        const OverlapFigures& o = overlaps[i];
        const double centre = LEFT + group * (static_cast<double>(i) + 0.5);
        int side = -1;
        for (const EarCount* ear : {&o.left, &o.right}) {
            const double x = side < 0 ? centre - bar - 2 : centre + 2;
            const auto percent = ear->percent();
            // No value is kept apart from zero percent: 0 gives a bar without height labelled 0, a
            // missing value the word "none". At 75 percent the bar is 150 high and starts at y =
            // 90.
            if (percent) {
                const double h = (bottom - TOP) * *percent / 100.0;
                out += "<rect x=\"";
                num(out, x);
                out += "\" y=\"";
                num(out, bottom - h);
                out += "\" width=\"";
                num(out, bar);
                out += "\" height=\"";
                num(out, h);
                // The colour added next lands in a different attribute per ear: the fill of the
                // left bar, but the outline of the right one, whose fill is the hatch. Both
                // strings must end with the quote open.
                out += side < 0 ? "\" fill=\"" : "\" fill=\"url(#hatch-right)\" stroke=\"";
                out += side < 0 ? LEFT_COLOUR : RIGHT_COLOUR;
                out += "\" stroke-width=\"1.5\"/>";
                text(out, x + bar / 2, bottom - h - 5, "middle", Html::number(*percent, 0), "value");
            } else {
                text(out, x + bar / 2, bottom - 5, "middle", "none", "value");
            }
            side = 1;
        }
        text(out, centre, bottom + 20, "middle", Html::number(o.overlap, 2));
    }
    // This second row of text, at y = 282, is why the frame is 290 high and not 270 as in the
    // other plots.
    text(out, (LEFT + RIGHT) / 2, bottom + 42, "middle", "overlap: 0 = one ear after the other, 1 = both at once");
    // Legend swatches: solid and hatched.
    out += "<rect x=\"";
    num(out, LEFT);
    out += "\" y=\"10\" width=\"22\" height=\"14\" fill=\"";
    out += LEFT_COLOUR;
    out += "\"/>";
    text(out, LEFT + 28, 22, "start", "Left ear");
    out += "<rect x=\"";
    num(out, LEFT + 150);
    out += "\" y=\"10\" width=\"22\" height=\"14\" fill=\"url(#hatch-right)\" stroke=\"";
    out += RIGHT_COLOUR;
    out += "\" stroke-width=\"1.5\"/>";
    text(out, LEFT + 178, 22, "start", "Right ear");
    out += "</svg>";
}

}  // namespace service
