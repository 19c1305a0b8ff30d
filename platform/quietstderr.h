// Keeps the tablebase prober's own complaints off standard error, where Vexa writes nothing.
#pragma once

// Points standard error at the null device until RestoreStandardError is given the handle this
// returns; -1 when it could not, which RestoreStandardError accepts too.
int SilenceStandardError();
void RestoreStandardError(int saved);
