#pragma once

#include <QMap>
#include <QString>

#include <cstdio>

// Shows one progress bar per product ID: redrawn in place on a terminal, as plain lines in
// steps of ten per cent otherwise. Other lines are printed above the bars.
class ProgressDisplay {
public:
    explicit ProgressDisplay(std::FILE* out);

    void setRange(unsigned pid, int min, int max);
    void setValue(unsigned pid, int value);
    void printLine(const QString& line);
    // Leaves the bars on screen and moves below them.
    void finish();

private:
    struct Bar {
        int min = 0;
        int max = 0;
        int value = 0;
        int lastPlainStep = -1;
    };

    static int percent(const Bar& bar);
    void show(unsigned pid);
    void redraw();
    void clearLine();

    std::FILE* out;
    bool isTerminal;
    bool barsShown = false;
    QMap<unsigned, Bar> bars;
};
