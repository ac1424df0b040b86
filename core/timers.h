// Timers 0 and 1: one count per executed instruction.
#pragma once

// Advances each running timer (TRx = 1, C/Tx = 0) by one count in its TMOD
// mode, raising TF0/TF1 on overflow. Never clears a flag.
void TickTimers();
