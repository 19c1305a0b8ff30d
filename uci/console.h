// The console streams as the protocol needs them on each system.
#pragma once

// Called once at start-up, before anything is read or written.
void PrepareConsole();
