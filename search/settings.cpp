/*
 * Defines the shared option values, constant-initialised to their defaults before any dynamic
 * initialiser runs.
 */
#include "search/settings.h"

Settings EngineSettings;
