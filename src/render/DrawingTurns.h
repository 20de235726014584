#pragma once
// Mesa's software rasteriser is not safe with contexts drawing on several
// threads at once: mapping a texture or a buffer walks the drawing state of
// every context of the process, unlocked, and crashes when another thread
// changes it meanwhile. There every piece of OpenGL work, on the drawing
// threads and on the main thread (widgets, Qt's composition of their windows,
// the video player), takes a turn; a GPU driver lets them run side by side
// and the turns cost nothing.
//
// The main thread waits at most for the piece of work being drawn: it goes
// before the drawing threads waiting, but not twice running while one waits,
// so neither side starves. The drawing threads go by their order (see
// setDrawingTurnOrder), then in the order they asked.

#include <QObject>

class QOpenGLContext;

namespace zevor::render {

// Tells the turns what draws: `current` is current on the calling thread.
// Until a context was seen, turns are taken (safe either way).
void learnRasteriser(QOpenGLContext& current);
// Whether OpenGL work takes turns (true until known otherwise).
bool drawsInTurns();

// Holds the turn for its lifetime when work takes turns (and `needed`: code
// that draws only on some paths). Nested turns on one thread are one turn.
class DrawingTurn {
public:
    explicit DrawingTurn(bool needed = true);
    ~DrawingTurn();
    DrawingTurn(const DrawingTurn&) = delete;
    DrawingTurn& operator=(const DrawingTurn&) = delete;

private:
    const bool taken_;
};

// Whether the calling thread holds the turn.
bool holdsDrawingTurn();

// The calling drawing thread's place among those waiting for the turn: lower
// goes first (PROGRAM, then the outputs, before the other panes), the same
// in the order they asked; none is passed over more than twice.
void setDrawingTurnOrder(int order);

// Work handed to a drawing thread of `order` that it will take the turn for:
// until it arrives (ExpectedTurn) or the work is dropped (dropExpectedTurn),
// threads of a later order wait for it a little. False when nothing takes
// turns (nothing to drop then).
bool expectDrawingTurn(int order);
void dropExpectedTurn(int order);
// The turn taken for work that expectDrawingTurn announced.
class ExpectedTurn {
public:
    explicit ExpectedTurn(int order);
    ~ExpectedTurn();
    ExpectedTurn(const ExpectedTurn&) = delete;
    ExpectedTurn& operator=(const ExpectedTurn&) = delete;

private:
    const bool taken_;
};

// For a thread holding the turn that waits for a drawing thread (to stop it):
// the turn is given up meanwhile and taken again afterwards.
class TurnLent {
public:
    TurnLent();
    ~TurnLent();
    TurnLent(const TurnLent&) = delete;
    TurnLent& operator=(const TurnLent&) = delete;

private:
    int depth_;
};

// Qt composes a window holding OpenGL widgets with OpenGL on the main thread:
// from now on that composition takes turns too. Main thread; once is enough.
void composeWidgetWindowsInTurns();

// Threads waiting for the turn now (for tests).
int threadsWaitingForTheTurn();

// Tests: how long later orders wait for an expected thread (-1: as built).
void setExpectedTurnHoldForTesting(int ms);
// Tests: 1 takes turns as on a software rasteriser, 0 as on a GPU, -1 as learnt.
void setDrawsInTurnsForTesting(int state);

}  // namespace zevor::render
