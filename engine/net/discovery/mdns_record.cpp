/*
 * Builds the four record kinds through the one constructor, setting the type code and leaving the
 * fields a kind does not carry at nullopt or port 0, so that records of one kind compare equal on
 * what they do carry.
 */
#include "engine/net/discovery/mdns_record.h"

#include "engine/net/discovery/mdns.h"

namespace lumora::net {

MdnsRecord MdnsRecord::A(std::string name, Address4 address) {
  return MdnsRecord(std::move(name), Mdns::kTypeA, address, 0, std::nullopt, std::nullopt);
}

MdnsRecord MdnsRecord::Ptr(std::string name, std::string target) {
  return MdnsRecord(std::move(name), Mdns::kTypePtr, std::nullopt, 0, std::move(target),
                    std::nullopt);
}

MdnsRecord MdnsRecord::Txt(std::string name, std::vector<std::string> strings) {
  return MdnsRecord(std::move(name), Mdns::kTypeTxt, std::nullopt, 0, std::nullopt,
                    std::move(strings));
}

MdnsRecord MdnsRecord::Srv(std::string name, std::uint16_t port, std::string target) {
  return MdnsRecord(std::move(name), Mdns::kTypeSrv, std::nullopt, port, std::move(target),
                    std::nullopt);
}

}  // namespace lumora::net
