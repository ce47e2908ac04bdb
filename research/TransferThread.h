#pragma once

#include <functional>

// Network transfers run here, one at a time, in the order they were asked for, on a thread of
// their own, so that a slow server never stops the window from repainting.
//
// On the thread of a running Qt application, the caller waits in an event loop that handles
// everything except user input: windows repaint and accessibility clients get their answers,
// while mouse and keyboard input stays queued until the caller's next full message pump. A
// handler that still runs meanwhile (a timer, an accessibility action, the close box) may start
// a transfer of its own; it queues behind the one in flight, so one transfer runs at a time.
// Anywhere else (no application, another thread) the transfer runs on the caller's thread.
//
// Transfer must touch nothing that the caller's thread uses while it waits.
void RunTransfer(const std::function<void()>& transfer);

// True while a transfer of the GUI thread is in flight: message pumps then hold user input
// too, so that no command given meanwhile is handled before the transfer has returned.
bool TransferInFlight();
