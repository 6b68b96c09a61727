/*
 * Defines the defaulted constructor out of line, in one place.
 */
#include "UserSettings.h"

UserSettings::UserSettings() = default;
