# The two commands: `make demo` (the main job) and `make test` (all tests).
# Each installs what it needs first (Debian 12, as root).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
TEST_BUILD := build/test
BENCH_BUILD := build/bench
DEMO_BUILD := build/demo
FUZZ_BUILD := build/fuzz
# make fuzz: seconds per target, and targets run at once.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4

PACKAGES := build-essential cmake ninja-build pkg-config \
	googletest libgtest-dev libgmock-dev libbenchmark-dev \
	libicu-dev icu-devtools libxml2-dev libdb5.3-dev db5.3-util libcrypt-dev \
	clang e2fsprogs iproute2 util-linux procps coreutils bsdutils
# ld.lld links the sanitized test programs.
PACKAGES += lld
# Real programs the tests check our files and devices against.
PACKAGES += lvm2
PACKAGES += hdparm
# Software RAID: the real tool reads and wipes md superblocks in the tests.
PACKAGES += mdadm
# The shadow suite and getent check the account files for real.
PACKAGES += passwd libc-bin
PACKAGES += rsync
# MD5-crypt and MD4 of the user entries checked against openssl.
PACKAGES += openssl
# xmllint checks the space map files written.
PACKAGES += libxml2-utils
# Debian cron: `crontab -n` checks the written schedule lines; tzdata gives the zone files.
PACKAGES += cron tzdata
# Debian's exportfs reads the written NFS export tables (its services never start).
PACKAGES += nfs-kernel-server
PACKAGES += file
# The SMS tests make real provider requests with wget to a loopback listener.
PACKAGES += wget
# testparm reads the written smb.conf.
PACKAGES += samba-common-bin
# A real directory (slapd) reached through the LDAP client daemon and the C
# library, inside each test's root; preseeded so the host keeps its set-up.
PACKAGES += slapd ldap-utils nslcd libnss-ldapd
# Push notifications: curl posts to TLS listeners (libssl) in the tests; python3 decodes the form and JSON.
PACKAGES += curl libssl-dev python3
# tcpdmatch reads the rewritten TCP-wrapper deny list.
PACKAGES += tcpd
# A real KDC and the real kinit for the domain join's Kerberos login.
PACKAGES += krb5-kdc krb5-admin-server krb5-user
# sqlite3 makes and reads back the share file-index databases.
PACKAGES += sqlite3
# A real NTFS volume (mkntfs, the ntfs-3g FUSE file system) for the attribute copy tests.
PACKAGES += ntfs-3g
# busybox find and sed edit the firewall and site files in the web-server steps.
PACKAGES += busybox
# PHP's own ini reader reads the PHP settings and extension list the upgrade steps write.
PACKAGES += php-cli
# Debian's snmpd serves the written agent settings; snmpget asks it with the community.
PACKAGES += snmpd snmp
# mkfs.btrfs: the tree removal's cases run on a btrfs as on tmpfs and ext4.
PACKAGES += btrfs-progs

.PHONY: deps test build-test demo bench fuzz crash clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		export DEBIAN_FRONTEND=noninteractive; \
		debconf-set-selections tools/debconf-preseed; \
		guard=; if [ ! -e /usr/sbin/policy-rc.d ]; then \
			printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d && chmod 755 /usr/sbin/policy-rc.d && guard=1; fi; \
		apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
		status=$$?; [ -z "$$guard" ] || rm -f /usr/sbin/policy-rc.d; exit $$status; \
	fi

BUILD_TEST = cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVA_SANITIZE=ON -DORVA_WERROR=ON && \
	cmake --build $(TEST_BUILD) -j $(JOBS)

build-test: deps
	$(BUILD_TEST)

# Ends with the wall time (build included), the summed case time and the
# ten slowest cases.
test: deps
	@start=$$(date +%s); \
	$(BUILD_TEST) || exit; \
	tests=$$(date +%s); times=$(CURDIR)/$(TEST_BUILD)/Testing/case_times.tsv; rm -f "$$times"; \
	(cd $(TEST_BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 300); status=$$?; \
	tools/test_summary.sh "$$times" $$start $$tests $$(date +%s); exit $$status

demo: deps
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_TESTS=ON
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target novator demo_flash demo_settings orva-sandbox fakekernel
	$(DEMO_BUILD)/tests/orva-sandbox -- /bin/bash $(CURDIR)/tools/demo.sh $(CURDIR)/$(DEMO_BUILD)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVA_TESTS=OFF -DORVA_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@status=0; for b in $(BENCH_BUILD)/bench/*_bench; do \
		[ -x "$$b" ] || continue; "$$b" || { echo "$$b failed" >&2; status=1; }; \
	done; exit $$status

# Every call of the configuration upgrade of the old builds at which a power
# cut can stop it, cut there, run again and compared with a run never cut;
# CRASH_JOBS shards at once. Ends with the points, findings and time. An
# optimised build without sanitizers: the sweep is thousands of runs (the
# sanitized build runs them at half the speed, and `make test` runs a chosen
# set of them under the sanitizers).
CRASH_BUILD := build/crash
CRASH_JOBS ?= $(JOBS)
crash: deps
	cmake -S . -B $(CRASH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_TESTS=ON -DORVA_WERROR=OFF
	cmake --build $(CRASH_BUILD) -j $(JOBS)
	CRASH_JOBS=$(CRASH_JOBS) tools/crash_sweep.sh $(CRASH_BUILD)

# Each fuzz target (fuzz/) runs for FUZZ_SECONDS inside an appliance root,
# starting from its seeds; new inputs and crashes land in $(FUZZ_BUILD)/run/.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DORVA_SANITIZE=ON -DORVA_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target orva_fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) tools/fuzz.sh $(FUZZ_BUILD)

clean:
	rm -rf build
