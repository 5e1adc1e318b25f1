/*
 * Draws the progress of several devices on a stdio stream, in one of two modes chosen once by
 * testing whether the stream is a terminal. setRange and setValue store into the bar of their
 * product ID and call show, which either redraws one shared line with the bars side by side or
 * prints a plain line when the ten per cent step changes. barsShown records that bars stand on the
 * current line, so clearLine erases nothing else.
 */
#include "tools/sonoflash-host/ProgressDisplay.h"

#include <unistd.h>

namespace {
constexpr int barWidth = 30;
constexpr int plainStep = 10;

QString deviceName(unsigned pid) {
    return QString::asprintf("pid 0x%04X", pid);
}
} // namespace

ProgressDisplay::ProgressDisplay(std::FILE* out)
    : out(out)
    , isTerminal(isatty(fileno(out)) != 0) {}

int ProgressDisplay::percent(const Bar& bar) {
    if (bar.max <= bar.min)
        return 0;
    // A value outside the range counts as its nearer end, so redraw gets a fill between 0 and
    // barWidth.
    const long long done = qBound(bar.min, bar.value, bar.max) - bar.min;
    return static_cast<int>(done * 100 / (static_cast<long long>(bar.max) - bar.min));
}

void ProgressDisplay::setRange(unsigned pid, int min, int max) {
    Bar& bar = bars[pid];
    bar.min = min;
    bar.max = max;
    bar.value = min;
    bar.lastPlainStep = -1;
    show(pid);
}

void ProgressDisplay::setValue(unsigned pid, int value) {
    bars[pid].value = value;
    show(pid);
}

void ProgressDisplay::show(unsigned pid) {
    if (isTerminal) {
        redraw();
        return;
    }
    Bar& bar = bars[pid];
    // 37 per cent gives step 3, printed as 30%; the -1 from setRange makes the first line appear
    // even at 0%.
    const int step = percent(bar) / plainStep;
    if (step == bar.lastPlainStep)
        return;
    bar.lastPlainStep = step;
    std::fprintf(out, "%s: %d%%\n", qPrintable(deviceName(pid)), step * plainStep);
    std::fflush(out);
}

void ProgressDisplay::redraw() {
    clearLine();
    for (auto it = bars.cbegin(); it != bars.cend(); ++it) {
        const int filled = percent(it.value()) * barWidth / 100;
        std::fprintf(out, "%s [%s%s] %3d%%  ", qPrintable(deviceName(it.key())),
                     QByteArray(filled, '#').constData(),
                     QByteArray(barWidth - filled, '.').constData(), percent(it.value()));
    }
    barsShown = !bars.isEmpty();
    std::fflush(out);
}

void ProgressDisplay::clearLine() {
    if (isTerminal && barsShown)
        std::fputs("\r\033[K", out);
}

void ProgressDisplay::printLine(const QString& line) {
    clearLine();
    std::fprintf(out, "%s\n", qPrintable(line));
    barsShown = false;
    if (isTerminal)
        redraw();
    std::fflush(out);
}

void ProgressDisplay::finish() {
    if (isTerminal && barsShown)
        std::fputs("\n", out);
    barsShown = false;
    std::fflush(out);
}
