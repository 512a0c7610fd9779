#pragma once
// The template texts of the library's classes, one function per class (private to the library).
#include <string>

namespace gentext {
std::string Ramp();
std::string Sine();
std::string SineDouble();
std::string Saw();
std::string SawDouble();
std::string Triangle();
std::string TriangleDouble();
std::string Counter();
std::string CounterDouble();
std::string Coefs();
std::string CoefsDouble();
std::string Filter();
std::string FilterDouble();
std::string DelaySample();
std::string DelaySampleDouble();
std::string Delay();
std::string DelayDouble();
}  // namespace gentext
