/*
 * Makes the TLS test files once per program by writing kScript into a static TempDir and running
 * it with bash, then fills a static TestCertificates with the file paths. Both are function-local
 * statics, so the first call makes them and every later call returns the same object. made records
 * whether the script exited with 0; the paths are filled in either way.
 */
#include "test_certificates.h"

#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// One shell script, so the work is a single process start per program. The
// expired certificate needs "openssl ca": it alone takes explicit dates.
constexpr const char* kScript = R"(set -e
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
printf 'subjectAltName=DNS:other.example\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > other.ext
key ca.key
openssl req -x509 -new -key ca.key -out ca.pem -days 3650 -subj '/CN=wrenmail test CA' \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
key unknown_ca.key
openssl req -x509 -new -key unknown_ca.key -out unknown_ca.pem -days 3650 -subj '/CN=unknown CA' \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > cn_only.ext
for name in server unknown other expired; do
  key $name.key
  openssl req -new -key $name.key -out $name.csr -subj "/CN=$name.test" 2>/dev/null
done
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days 3650 -extfile server.ext -out server.pem 2>/dev/null
openssl x509 -req -in other.csr -CA ca.pem -CAkey ca.key -set_serial 3 -days 3650 -extfile other.ext -out other.pem 2>/dev/null
key cn_only.key
openssl req -new -key cn_only.key -out cn_only.csr -subj "/CN=localhost" 2>/dev/null
openssl x509 -req -in cn_only.csr -CA ca.pem -CAkey ca.key -set_serial 6 -days 3650 -extfile cn_only.ext -out cn_only.pem 2>/dev/null
openssl x509 -req -in unknown.csr -CA unknown_ca.pem -CAkey unknown_ca.key -set_serial 4 -days 3650 -extfile server.ext -out unknown.pem 2>/dev/null
: > index.txt
echo 07 > serial
cat > ca.cnf <<END
[ ca ]
default_ca = test_ca
[ test_ca ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
[ any ]
commonName = supplied
END
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem -notext \
  -startdate 20200101000000Z -enddate 20200102000000Z -extfile server.ext 2>/dev/null
openssl ca -gencrl -config ca.cnf -cert ca.pem -keyfile ca.key -crldays 3650 -out crl_only.pem 2>/dev/null
)";

}  // namespace

const TestCertificates& Certificates() {
  // A static, so the folder and its files last until the program ends; it is made before made and
  // so outlives it.
  static TempDir dir;
  static const TestCertificates made = [] {
    TestCertificates files;
    const std::string script = dir.File("make.sh");
    WriteWholeFile(script, kScript);
    // The folder is the script's first argument, which it changes into; the single quotes keep
    // paths with spaces intact.
    const std::string command = "bash '" + script + "' '" + dir.path() + "'";
    // set -e in the script turns any failed command into a nonzero exit, so made is false.
    files.made = std::system(command.c_str()) == 0;
    files.ca = dir.File("ca.pem");
    files.unknown_ca = dir.File("unknown_ca.pem");
    files.crl_only = dir.File("crl_only.pem");
    // Each pair names a CertificateFiles member and the base name the script used, giving name.pem
    // and name.key; other_host takes the files named other.
    for (auto [into, name] : {std::pair{&files.server, "server"}, std::pair{&files.unknown, "unknown"},
                              std::pair{&files.other_host, "other"}, std::pair{&files.expired, "expired"},
                              std::pair{&files.cn_only, "cn_only"}}) {
      into->cert = dir.File(std::string(name) + ".pem");
      into->key = dir.File(std::string(name) + ".key");
    }
    return files;
  }();
  return made;
}

PeerOptions ServingTls(const CertificateFiles& files, bool from_first_byte, int max_version) {
  PeerOptions options;
  // PeerTls fields in order: cert, key, max_version, from_first_byte.
  options.tls = PeerTls{files.cert, files.key, max_version, from_first_byte};
  return options;
}

}  // namespace wrenmail::test
