// How the web build's machine gives control back to the page. The whole module is built with
// binaryen's Asyncify: a call to yieldToPage() unwinds the wasm stack to the export the page
// called, and the page's next call of that export rewinds it and carries on from there. The
// program's end (the DOS terminate service) unwinds the same way for good: this target has no
// C++ exceptions, so a `throw` reaches __cxa_throw here, which ends the run instead.
#pragma once

#include <cstdint>

namespace web {

// Hands control back to the page (import env.glimsa_yield); returns when the page resumes.
void yieldToPage();

// The run has ended with a DOS exit status (or a front end's stop status): recorded here and
// unwound for good.
[[noreturn]] void endRun(int status);
bool runEnded();
int runStatus();
// Starts a new run: the state above back to "running".
void resetRun();

}  // namespace web
