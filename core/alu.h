// The routines shared by the ADD, ADDC and SUBB handlers. Each takes its
// second operand from machine.latch[0] and writes ACC, CY, AC and OV.
#pragma once

namespace vardek {

void AccAdd();
void AccAddWithCarry();
void AccSubtractWithBorrow();

}  // namespace vardek
