#pragma once

// The web engine's renderer sandbox cannot start for root (CI runs as root): only then, and only
// in tests, it is turned off before the engine starts. The program never turns it off.
void allowWebEngineForTests();
