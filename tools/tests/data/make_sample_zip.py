# Writes sample.zip, the ZIP listing test's fixture, with Python's zipfile module.
import zipfile

with zipfile.ZipFile("sample.zip", "w") as z:
    stored = zipfile.ZipInfo("hello.txt", date_time=(2024, 1, 2, 3, 4, 6))
    stored.compress_type = zipfile.ZIP_STORED
    stored.extra = b"\xfe\xca\x04\x00abcd"  # an extra field that Extract must skip
    z.writestr(stored, b"Hello, stored world!\n")
    packed = zipfile.ZipInfo("packed.txt", date_time=(2024, 1, 2, 3, 4, 6))
    packed.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(packed, b"deflate me " * 50)
    for name in ("dir/inner.txt", "../evil.txt"):
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
        z.writestr(info, b"x")
