#!/usr/bin/env python3
"""Checks of what the install rules and the Debian package deliver.

  install_test.py CHECK BUILD_DIR SOURCE_DIR

CHECK is one of: prefix (install into a fresh prefix and run each program
from there), package (build the Debian package, check its files and
dependencies), desktop (desktop entry, AppStream metadata, MIME types,
icons), manpages (each page against its program's --help), completion.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Every file the install lays out, relative to the prefix; "{gui}" entries
# only when the desktop program is built.
INSTALLED = [
    "bin/zorven-run", "bin/zorven-server", "{gui}bin/zorven",
    "lib/systemd/system/zorven-server.service",
    "share/bash-completion/completions/zorven-run",
    "share/man/man1/zorven-run.1.gz", "share/man/man1/zorven-server.1.gz", "{gui}share/man/man1/zorven.1.gz",
    "{gui}share/applications/org.zorven.zorven.desktop",
    "{gui}share/metainfo/org.zorven.zorven.metainfo.xml",
    "{gui}share/mime/packages/zorven.xml",
    "{gui}share/icons/hicolor/scalable/apps/zorven.svg",
] + ["{gui}share/icons/hicolor/%dx%d/apps/zorven.png" % (s, s) for s in (16, 32, 48, 64, 128, 256)]

# Debian packages the programs' libraries come from; the platform plugins of
# Qt are loaded at run time and named by hand.
DEPENDS = ["libc6", "libstdc++6", "zlib1g", "libminizip1", "liblua5.1-0", "libcurl4", "libuv1"]
GUI_DEPENDS = ["libqt6core6", "libqt6gui6", "libqt6widgets6", "qt6-qpa-plugins", "libsdl2-2.0-0",
               "libavformat59", "libavcodec59", "libavutil57", "libswscale6", "libarchive13"]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=kw.pop("timeout", 120), **kw)


def expected_files(build, source):
    gui = os.path.exists(os.path.join(build, "host", "zorven"))
    files = [f.replace("{gui}", "") for f in INSTALLED if gui or not f.startswith("{gui}")]
    files += ["share/doc/zorven/" + d for d in os.listdir(os.path.join(source, "docs")) if d.endswith(".md")]
    files.append("share/doc/zorven/README.md")
    return gui, sorted(files)


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


def check_prefix(build, source):
    gui, want = expected_files(build, source)
    with tempfile.TemporaryDirectory(prefix="zorven-prefix-") as prefix:
        r = run(["cmake", "--install", build, "--prefix", prefix, "--strip"])
        check(r.returncode == 0, "cmake --install failed: " + r.stderr)
        have = files_under(prefix)
        check(have == want, "installed files differ: missing %s, extra %s"
              % (sorted(set(want) - set(have)), sorted(set(have) - set(want))))
        # Nothing of the source or build folder is compiled into the programs.
        for program in [f for f in have if f.startswith("bin/")]:
            with open(os.path.join(prefix, program), "rb") as f:
                data = f.read()
            for folder in {os.path.realpath(build), os.path.realpath(source)}:
                check(folder.encode() not in data, "%s names the folder %s" % (program, folder))
        # Each program runs from the prefix (the source and build folders are
        # out of reach: the working folder is elsewhere).
        env = dict(os.environ, ZORVEN_HOME=os.path.join(prefix, "home"))
        bindir = os.path.join(prefix, "bin")
        png = os.path.join(prefix, "demo.png")
        r = run([os.path.join(bindir, "zorven-run"), "--frames", "30", "--png", png], cwd=prefix, env=env)
        check(r.returncode == 0 and os.path.exists(png) and os.path.getsize(png) > 0,
              "zorven-run from the prefix did not run the built-in demo: " + r.stderr)
        server = subprocess.Popen([os.path.join(bindir, "zorven-server"), "--port", "0"], cwd=prefix,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = server.stdout.readline()
        server.terminate()
        code = server.wait(timeout=10)
        # Stopped at once, the server may not have its signal handlers yet.
        check(line.startswith("listening on 127.0.0.1:") and code in (0, -15),
              "zorven-server from the prefix: %r, exit %d" % (line, code))
        if gui:
            r = run([os.path.join(bindir, "zorven"), "--help"], cwd=prefix, env=env)
            guide = os.path.join(prefix, "share/doc/zorven/desktop.md")
            check(r.returncode == 0 and ("The user's guide: %s " % guide) in r.stdout,
                  "zorven from the prefix does not find its guide in the prefix: " + r.stdout[-200:])
        unit = open(os.path.join(prefix, "lib/systemd/system/zorven-server.service")).read()
        check("ExecStart=%s/zorven-server " % bindir in unit, "the service unit does not start the installed server")
        if shutil.which("systemd-analyze"):
            r = run(["systemd-analyze", "verify", "--man=no",
                     os.path.join(prefix, "lib/systemd/system/zorven-server.service")])
            check(r.returncode == 0 and not r.stderr.strip(), "systemd-analyze verify: " + r.stderr)
        else:
            print("note: systemd-analyze is not installed; the unit's syntax was not verified")


def check_package(build, source):
    gui, want = expected_files(build, source)
    with tempfile.TemporaryDirectory(prefix="zorven-package-") as out:
        r = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                cwd=out, timeout=600)
        check(r.returncode == 0, "cpack failed: " + r.stdout[-2000:] + r.stderr)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        check(len(debs) == 1, "cpack made %s" % debs)
        if len(debs) != 1:
            return
        deb = os.path.join(out, debs[0])
        check(re.fullmatch(r"zorven_\d+\.\d+\.\d+_[a-z0-9]+\.deb", debs[0]) is not None, "package name " + debs[0])
        listing = run(["dpkg-deb", "--contents", deb]).stdout.splitlines()
        files = sorted(l.split()[-1][len("./usr/"):] for l in listing if not l.startswith("d"))
        check(files == want, "packaged files differ: missing %s, extra %s"
              % (sorted(set(want) - set(files)), sorted(set(files) - set(want))))
        for l in listing:
            if "/bin/" in l and not l.startswith("d"):
                check(l.startswith("-rwxr-xr-x root/root"), "program not executable by all: " + l)
        fields = {}
        for f in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Section"):
            fields[f] = run(["dpkg-deb", "--field", deb, f]).stdout.strip()
        check(fields["Package"] == "zorven", "Package: " + fields["Package"])
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        check(fields["Architecture"] == arch, "Architecture: " + fields["Architecture"])
        depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
        for need in DEPENDS + (GUI_DEPENDS if gui else []):
            check(need in depends, "Depends lacks %s: %s" % (need, fields["Depends"]))
        for d in depends:
            check(not d.endswith("-dev") and d != "zorven", "Depends names a build package: " + d)
        check(len(depends) == len(set(depends)), "Depends names a package twice: " + fields["Depends"])
        # The programs are stripped and need nothing of this build.
        with tempfile.TemporaryDirectory(prefix="zorven-unpacked-") as root:
            run(["dpkg-deb", "--extract", deb, root])
            for program in ("zorven-run", "zorven-server"):
                r = run(["readelf", "-S", os.path.join(root, "usr/bin", program)])
                check(".debug_info" not in r.stdout, program + " is not stripped")
            r = run([os.path.join(root, "usr/bin/zorven-run"), "--frames", "5"], cwd=root)
            check(r.returncode == 0, "the packaged zorven-run does not run: " + r.stderr)


def check_desktop(build, source):
    dist = os.path.join(source, "dist")
    desktop = os.path.join(dist, "org.zorven.zorven.desktop")
    metainfo = os.path.join(dist, "org.zorven.zorven.metainfo.xml")
    r = run(["desktop-file-validate", desktop])
    check(r.returncode == 0 and not r.stdout.strip(), "desktop-file-validate: " + r.stdout + r.stderr)
    r = run(["appstreamcli", "validate", "--no-net", "--explain", metainfo])
    check(r.returncode == 0, "appstreamcli validate: " + r.stdout + r.stderr)
    r = run([sys.executable, os.path.join(source, "scripts/icon.py"), "--check", os.path.join(dist, "icons")])
    check(r.returncode == 0, "icons: " + r.stdout)
    entry = dict(l.split("=", 1) for l in open(desktop).read().splitlines() if "=" in l)
    mime_types = [m for m in entry["MimeType"].split(";") if m]
    meta = open(metainfo).read()
    check(sorted(re.findall(r"<mediatype>([^<]+)</mediatype>", meta)) == sorted(mime_types),
          "the metadata's media types differ from the desktop entry's")
    check("<launchable type=\"desktop-id\">org.zorven.zorven.desktop</launchable>" in meta, "launchable")
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    version = re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.*)$", cache, re.M).group(1)
    newest = re.search(r'<release version="([^"]+)"', meta)
    check(newest is not None and newest.group(1) == version,
          "the metadata's newest release is not this version (%s)" % version)
    check(entry["Icon"] == "zorven" and entry["Exec"].split()[0] == "zorven", "Icon/Exec")
    # The MIME types, compiled as a desktop does: every type the entry opens
    # is defined, recognised by its extension, and the images by their start.
    with tempfile.TemporaryDirectory(prefix="zorven-mime-") as mime:
        os.makedirs(os.path.join(mime, "packages"))
        shutil.copy(os.path.join(dist, "zorven-mime.xml"), os.path.join(mime, "packages", "zorven.xml"))
        r = run(["update-mime-database", "-V", mime])
        check(r.returncode == 0 and "rror" not in r.stderr, "update-mime-database: " + r.stderr)
        types = open(os.path.join(mime, "types")).read().split()
        globs = open(os.path.join(mime, "globs2")).read()
        magic = open(os.path.join(mime, "magic"), "rb").read()
        cases = [  # type, a file name it has, the first bytes of such a file (or None)
            ("application/x-nes-rom", "game.nes", b"NES\x1a"),
            ("application/x-unif-rom", "game.unf", b"UNIF"),
            ("application/x-unif-rom", "game.unif", None),
            ("application/x-fds-disk", "game.fds", b"FDS\x1a"),
            ("application/x-fds-disk", "game.fds", b"\x01*NINTENDO-HVC*"),
            ("audio/x-nsf", "music.nsf", b"NESM\x1a"),
            ("application/x-zorven-movie", "run.zm2", b"version 3\n"),
            ("application/x-zorven-legacy-movie", "old.zvm", None),
            ("application/x-zorven-state", "game.zv0", b"ZVST"),
            ("application/x-zorven-state", "game.zv9", None),
            ("application/x-zorven-state", "game-autosave0.zvs", None),
        ]
        for kind, name, start in cases:
            check(kind in types, kind + " is not defined")
            pattern = next((g.split(":")[2] for g in globs.splitlines() if g.split(":")[1:2] == [kind]
                            and __import__("fnmatch").fnmatch(name, g.split(":")[2])), None)
            check(pattern is not None, "%s is not recognised as %s" % (name, kind))
            if start:
                check(b"[" in magic and start in magic, "%s files are not recognised by %r" % (kind, start))
        for m in mime_types:
            check(m in types, "the desktop entry opens %s, which is not defined" % m)


def check_manpages(build, source):
    programs = {"zorven-run": os.path.join(build, "runner", "zorven-run"),
                "zorven-server": os.path.join(build, "server", "zorven-server"),
                "zorven": os.path.join(build, "host", "zorven")}
    for name, program in programs.items():
        if not os.path.exists(program):
            continue
        page = os.path.join(source, "dist", "man", name + ".md")
        r = run([sys.executable, os.path.join(source, "scripts", "manpage.py"), "--check", page, "--", program, "--help"])
        check(r.returncode == 0, "%s page and --help differ:\n%s" % (name, r.stdout))
        built = os.path.join(build, "dist", "man", name + ".1.gz")
        roff = gzip.open(built).read()
        check(roff.startswith(b'.TH "%s" "1"' % name.upper().encode()), name + ": title line")
        r = run(["groff", "-ww", "-z", "-man", "-Tutf8"], input=roff.decode())
        check(r.returncode == 0 and not r.stderr.strip(), "%s: groff warns: %s" % (name, r.stderr))


def check_completion(build, source):
    script = os.path.join(source, "dist", "completion", "zorven-run.bash")
    runner_dir = os.path.join(build, "runner")
    cases = [  # words typed (the last is being completed), words expected, words not expected
        (["--fr"], ["--frames"], []),
        (["--ne"], ["--netplay", "--net-key", "--net-timeout", "--new-ppu"], ["--nick"]),
        (["--port1", ""], ["gamepad", "zapper", "arkanoid"], ["family-keyboard"]),
        (["--expansion", "fam"], ["family-keyboard", "family-trainer-a"], ["zapper"]),
        (["--fds-bios", "bu"], ["builtin"], []),
        (["--png", "g"], ["game.nes"], ["--png"]),
        (["--png-every", "5", "s"], ["sub"], ["game.nes"]),
        (["--frames", ""], [], ["game.nes", "--frames"]),
        (["--pal", "g"], ["game.nes"], []),
    ]
    with tempfile.TemporaryDirectory(prefix="zorven-completion-") as folder:
        os.mkdir(os.path.join(folder, "sub"))
        open(os.path.join(folder, "game.nes"), "wb").close()
        for typed, want, unwanted in cases:
            words = " ".join("'%s'" % w for w in ["zorven-run"] + typed)
            shell = ('source "%s"; COMP_WORDS=(%s); COMP_CWORD=%d; _zorven_run; printf "%%s\\n" "${COMPREPLY[@]}"'
                     % (script, words, len(typed)))
            env = dict(os.environ, PATH=runner_dir + os.pathsep + os.environ.get("PATH", ""))
            r = run(["bash", "-c", shell], cwd=folder, env=env)
            got = r.stdout.split()
            check(r.returncode == 0 and all(w in got for w in want) and not any(w in got for w in unwanted),
                  "completing %s gave %s" % (typed, got))


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    checks = {"prefix": check_prefix, "package": check_package, "desktop": check_desktop,
              "manpages": check_manpages, "completion": check_completion}
    checks[argv[1]](os.path.realpath(argv[2]), os.path.realpath(argv[3]))
    print("%s: %d failure(s)" % (argv[1], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
