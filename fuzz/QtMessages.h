#pragma once

// Drops Qt's log messages: the parsers log every step, which would slow fuzzing down to the
// speed of the terminal.
void discardQtMessages();
