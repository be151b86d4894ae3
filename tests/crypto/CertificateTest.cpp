#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "common/Failures.h"
#include "crypto/TestIdentity.h"
#include "crypto/toolkit/Certificate.h"
#include "crypto/toolkit/Digest.h"
#include "crypto/toolkit/Encoding.h"

namespace ardenax::toolkit {
namespace {

using ardenax::testing::failureOf;
using ardenax::testing::generatedCertificate;
using ardenax::testing::makeIdentity;

// What the Promotor and the SMV rely on in the voter's certificate.
TEST(SelfSignedCertificate, HasTheSubjectKeyUsageAndValidityOthersRelyOn) {
    const auto& certificate = generatedCertificate();
    X509* x509 = certificate.x509();
    EXPECT_EQ(certificate.subject(), u"CN=ArdenaCert, O=TELMARQ, C=PT");
    EXPECT_EQ(certificate.publicKeyAlgorithm(), u"RSA");
    EXPECT_EQ(certificate.thumbprint(), toHex(sha1(certificate.der())));
    // The encoding puts the country first.
    const X509_NAME* name = X509_get_subject_name(x509);
    ASSERT_EQ(X509_NAME_entry_count(name), 3);
    EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(name, 0))),
              NID_countryName);
    EXPECT_EQ(X509_get_key_usage(x509), static_cast<std::uint32_t>(KU_DIGITAL_SIGNATURE));
    // Valid from an hour ago for thirty days and an hour.
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(x509), X509_get0_notAfter(x509)),
              1);
    EXPECT_EQ(days, 30);
    EXPECT_EQ(seconds, 3600);
    for (const TextView subject : {u"", u"CN", u"CN=a, =b", u"CN=a,,O=b"}) {
        EXPECT_EQ(ardenax::testing::failureNumber([&] { Certificate::createSelfSigned(subject); }),
                  Failure::InvalidProcedureCall);
    }
}

TEST(Certificate, ExportsOneLineOfBase64DerAndImportsItPemOrBrokenBase64Back) {
    const auto& certificate = generatedCertificate();
    const auto exported = certificate.exportBase64();
    EXPECT_EQ(exported.find('\n'), std::string::npos);
    EXPECT_EQ(base64Decode(exported), certificate.der());
    const auto imported = Certificate::import(exported);
    EXPECT_EQ(imported.der(), certificate.der());
    EXPECT_FALSE(imported.hasPrivateKey());

    const auto pem = certificatePem(makeIdentity("Recipient"));
    EXPECT_EQ(pem.find("PRIVATE KEY"), std::string::npos);
    const auto fromPem = Certificate::import(pem);
    EXPECT_EQ(fromPem.subject(), u"CN=Recipient");
    // The PEM body alone is Base64 broken into lines.
    const auto body = pem.substr(pem.find('\n') + 1, pem.rfind("-----END") - pem.find('\n') - 1);
    EXPECT_EQ(Certificate::import("  \r\n" + body + "\t ").der(), fromPem.der());
}

TEST(Certificate, ImportRefusesEmptyAndMalformedTexts) {
    const auto der = generatedCertificate().der();
    for (const auto& [text, description] : std::initializer_list<std::pair<std::string, Text>>{
             {"", u"No certificate text"},
             {" \r\n", u"No certificate text"},
             {"not a certificate", u"Malformed certificate"},
             {base64Encode("plain bytes"), u"Malformed certificate"},
             {base64Encode(der.substr(0, der.size() - 1)), u"Malformed certificate"},
             {base64Encode(der + "x"), u"Malformed certificate"},
             {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
              u"Malformed certificate"}}) {
        const auto failure = failureOf([&text = text] { Certificate::import(text); });
        ASSERT_TRUE(failure) << text;
        EXPECT_EQ(failure->number(), Failure::InvalidProcedureCall);
        EXPECT_EQ(failure->description(), description);
    }
}

TEST(Certificate, PublicKeyHasAFriendlyNameAndItsEncodedBits) {
    const auto& rsa = generatedCertificate();
    unsigned char* pkcs1 = nullptr;
    const int length = i2d_PublicKey(X509_get0_pubkey(rsa.x509()), &pkcs1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(rsa.publicKeyEncodedBase64(),
              base64Encode(std::string_view(reinterpret_cast<const char*>(pkcs1),
                                            static_cast<std::size_t>(length))));
    OPENSSL_free(pkcs1);
    EXPECT_EQ(makeIdentity("ec").publicKeyAlgorithm(), u"ECC");
}

TEST(Certificate, StorageFormKeepsTheKeyAndRefusesAKeyOfAnotherCertificate) {
    const auto& certificate = generatedCertificate();
    const auto restored = Certificate::fromStorageForm(certificate.storageForm());
    EXPECT_EQ(restored.thumbprint(), certificate.thumbprint());
    EXPECT_EQ(EVP_PKEY_eq(restored.privateKey(), certificate.privateKey()), 1);

    const auto stored = certificate.storageForm();
    const auto certificateOnly = stored.substr(0, stored.find("-----BEGIN PRIVATE KEY-----"));
    const auto other = makeIdentity("other").storageForm();
    const auto mismatched = certificateOnly + other.substr(other.find("-----BEGIN PRIVATE"));
    EXPECT_EQ(failureOf([&] { Certificate::fromStorageForm(mismatched); })->description(),
              u"Malformed stored certificate");
    EXPECT_TRUE(failureOf([&] { Certificate::fromStorageForm(certificateOnly); }));
}

TEST(Certificate, TellsAValidSelfSignatureFromAnyOther) {
    // The voter's certificate may sign but not issue: it is self-signed all the same.
    EXPECT_TRUE(hasValidSelfSignature(generatedCertificate()));
    EXPECT_TRUE(hasValidSelfSignature(makeIdentity("Self")));
    EXPECT_FALSE(hasValidSelfSignature(issueServerCertificate(makeIdentity("CA"), {"localhost"})));
    // The same certificate with one bit of its signature flipped.
    auto der = generatedCertificate().der();
    der.back() = static_cast<char>(der.back() ^ 1);
    EXPECT_FALSE(hasValidSelfSignature(Certificate::import(base64Encode(der))));
}

}  // namespace
}  // namespace ardenax::toolkit
