// What the legacy page tells about the host PC: its MAC and IP address texts, the
// operating system's name, the processor's brand text and a process lookup by
// executable name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace legacy {

// The MAC address of the PC's network adapter without its colons
// ("02FC00000001"); empty when the PC has none.
std::string GetMacAddressText();
// The adapter's IP addresses joined by "\r\n".
std::string GetIpAddressText();

// The operating system's name: PRETTY_NAME of the os-release file, else the
// kernel's name and release ("Linux 6.1.0"); empty when neither can be read.
std::string GetOsVersionName();
// PRETTY_NAME of os-release text (quotes removed), empty when it has none.
std::string OsReleasePrettyName(std::string_view osRelease);

// The OS index of the Windows versions the page once named (1 NT 4.0/95 ... 9
// 8/Server 2012). No Linux version is one of them, so GetOsVersionName leaves it
// as it is.
extern int g_nOsVersionIndex;

// The processor's brand text from the extended identification leaves
// 0x80000002-0x80000004 (48 bytes, up to the first NUL); empty when the processor
// has no such leaves or cannot be asked.
std::string GetCpuBrandString();
// The four registers (EAX, EBX, ECX, EDX) of the identification instruction for
// `leaf` and `subLeaf`; all 0 on a processor without it. Nothing when `regs` is null.
void CpuId(uint32_t leaf, uint32_t subLeaf, uint32_t* regs);

// The id of the first running process, by id, whose executable name equals `name`
// when both are upper-cased; 0 when there is none. `name` is at most 255
// characters; a longer one matches nothing.
uint32_t FindProcessIdByName(const std::string& name);

}  // namespace legacy
