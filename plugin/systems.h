// systems.h — every system's entry points, for the dispatcher (atsplugin.cpp) and
// unit tests only: a system includes its own header and never another's, and the
// systems meet only through the hold API (holds.h). The systems and the orders in
// which the host's calls reach them are the rows of system_list.h.

#pragma once

#include "br_safety.h"
#include "de_safety.h"
#include "misc.h"
#include "powercontrol.h"
#include "speedcontrol.h"
#include "system_list.h"
#include "traction.h"
#include "traincontrol.h"
#include "vigilance.h"
#include "windshield.h"
