// Certificates for TLS tests, made once per test program with the openssl
// command into a private folder: a test CA, and server certificates signed by
// it (for 127.0.0.1, ::1 and localhost; for another host; expired; a name in
// the common name only) or by a CA nobody trusts. EC keys keep the making
// quick.
#pragma once

#include <string>

#include "scripted_peer.h"

namespace wrenmail::test {

struct CertificateFiles {
  std::string cert;
  std::string key;
};

struct TestCertificates {
  std::string ca;            // the test CA's certificate, to trust
  std::string unknown_ca;    // the certificate of the CA that signed unknown
  std::string crl_only;      // a PEM file with the test CA's CRL and no certificate
  CertificateFiles server;   // localhost, 127.0.0.1, ::1; signed by the CA
  CertificateFiles unknown;  // the same names, from a CA that is not trusted
  CertificateFiles other_host;  // only "other.example"; signed by the CA
  CertificateFiles expired;  // the server's names, valid only in 2020
  CertificateFiles cn_only;  // CN=localhost and no subjectAltName; signed by the CA
  bool made = false;         // false when openssl failed (the test should fail)
};

// Made on first use and kept until the program ends.
const TestCertificates& Certificates();

// A scripted peer's options for serving files over TLS: after its StartTls
// step, or from the first byte; max_version 0 speaks any version.
PeerOptions ServingTls(const CertificateFiles& files, bool from_first_byte = false, int max_version = 0);

}  // namespace wrenmail::test
