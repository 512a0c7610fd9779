#pragma once
// Facts about the build the run time was compiled as.
namespace plat {
// Target architecture of this build's generated code: 1 x86_32, 2 x86_64.
int BuildTargetArchitecture();
}  // namespace plat
