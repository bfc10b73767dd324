#pragma once
// Forwards to platform/FormatText.h; goes once the files of split/ that still use it move on.
#include "platform/FormatText.h"
