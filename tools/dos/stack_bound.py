#!/usr/bin/env python3
"""The stack the real-mode program needs, from the compiler's own figures.

    stack_bound.py --handler NAME [--handler NAME...] --defsyms FILE OBJECT...

Each OBJECT (a .o compiled with -ffunction-sections -fstack-usage -fcallgraph-info=su) comes with
its call graph beside it (the .ci file GCC writes next to the object). The graph gives every
function's frame and its calls; a call through a pointer may reach any function whose address is
stored in the program's data (the effect tables), found from the objects' relocations. The deepest
chain is summed from the foreground's start (dosMain) and from each interrupt routine, with what
the inline assembly of the DOS side pushes beyond the compiler's frames, then:

    foreground = deepest foreground chain + SYSTEM_ALLOWANCE
    handler    = 2 x (ENTRY_FRAME + deepest routine chain) + SYSTEM_ALLOWANCE

The routine is counted twice because it turns interrupts on early and may be entered again before
it has returned (nested once). SYSTEM_ALLOWANCE covers BIOS and DOS code that runs on the
program's stack: a service called by the program, the system's timer routine the interrupt is
passed on to, and the hardware interrupts that may arrive inside either. The two figures go to
FILE as linker --defsym options, and the linker script checks the stack against them.
A recursive chain, a frame of unbounded size or a call to an unknown function stops the build.
"""
import argparse
import os
import re
import subprocess
import sys

# Bytes an interrupt entry (start.S) uses before the routine's own frame: the processor's return
# frame (6), PUSHAL (32), four segment registers (8) and the routine's 32-bit return address (4).
ENTRY_FRAME = 6 + 32 + 8 + 4
# BIOS or DOS code running on the program's stack, with the interrupts nested in it.
SYSTEM_ALLOWANCE = 256

# What the DOS side's inline assembly pushes beyond the compiler's frame (src/pc/dos/pc_dos.cpp):
# the processor's frame for a software interrupt, and the registers the assembly keeps.
INT_FRAME = 6
ASM_EXTRA = {
    "pc::readInterruptVector": 4,           # PUSHFD
    "pc::writeInterruptVector": 4,          # PUSHFD
    "pc::passInterruptOn": 32 + 4 + 2 + 4,  # PUSHAD, the target, PUSHF, the far call
    "pc::biosSetVideoMode": 32 + INT_FRAME,  # PUSHAD
    "pc::biosReadKey": INT_FRAME,
    "pc::biosKeyWaiting": INT_FRAME,
}
# Every DOS call: INT 21h with one segment register kept (counted also where the helper that
# makes the call is not inlined, which can only make the figure larger).
for dos_function in ("dosPrint", "dosExit", "dosResizeBlock", "dosAllocate", "dosFree", "dosOpen",
                     "dosRead", "dosReadFar", "dosSeek", "dosClose"):
    ASM_EXTRA["pc::" + dos_function] = 2 + INT_FRAME
ASM_EXTRA["{anonymous}::dos"] = 2 + INT_FRAME
ASM_EXTRA["{anonymous}::dosWithEs"] = 2 + INT_FRAME

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"\\]+)\\n[^"]*?(?:\\n(\d+) bytes \(([^)]*)\))?"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')


def plain_name(label):
    """'void pc::dosExit(uint8_t)' -> 'pc::dosExit'."""
    head = label.split("(")[0]
    return head.split()[-1] if head.split() else head


def load(objects):
    frames, names, calls, public = {}, {}, {}, {}
    address_taken = set()
    for obj in objects:
        ci = os.path.splitext(obj)[0] + ".ci"
        text = open(ci).read()
        for title, label, size, kind in NODE.findall(text):
            names.setdefault(title, plain_name(label))
            if size:
                if "bounded" not in kind and "static" not in kind:
                    sys.exit(f"stack bound: {plain_name(label)} has a frame of unbounded size")
                frames[title] = int(size)
                mangled = title.split(":")[-1]
                if ":" not in title:
                    public[mangled] = title
        local = {t.split(":")[-1]: t for t in frames if ":" in t}
        for source, target in EDGE.findall(text):
            calls.setdefault(source, []).append(target)
        # Functions whose address the data hold: relocations from data sections to a function's
        # own section (-ffunction-sections names it .text.<mangled name>).
        relocations = subprocess.run(["readelf", "-rW", obj], capture_output=True, text=True,
                                     check=True).stdout
        section = None
        for line in relocations.splitlines():
            m = re.match(r"Relocation section '\.rel(\.[^']*)'", line)
            if m:
                section = m.group(1)
                continue
            if section is None or section.startswith(".text"):
                continue
            fields = line.split()
            if len(fields) >= 5 and fields[2] == "R_386_32" and fields[4].startswith(".text."):
                mangled = fields[4][len(".text."):]
                address_taken.add(local.get(mangled, mangled))
    # Calls to functions defined in another object name them by their plain mangled title.
    resolved = {}
    for source, targets in calls.items():
        resolved[source] = [public.get(t, t) for t in targets]
    return frames, names, resolved, address_taken


def deepest(root, frames, names, calls, indirect, extra_of):
    memo, active = {}, set()

    def visit(node):
        if node not in frames:
            # A complete-object constructor or destructor is an alias of the base-object one.
            alias = re.sub(r"([CD])1E", r"\g<1>2E", node)
            node = alias if alias in frames else node
        if node in memo:
            return memo[node]
        if node in active:
            sys.exit(f"stack bound: recursion through {names.get(node, node)}")
        if node not in frames:
            sys.exit(f"stack bound: no frame figure for {names.get(node, node)}")
        active.add(node)
        best, best_chain = 0, []
        for target in calls.get(node, []):
            options = indirect if target == "__indirect_call" else [target]
            for t in options:
                depth, chain = visit(t)
                if depth > best:
                    best, best_chain = depth, chain
        active.discard(node)
        own = frames[node] + extra_of(node)
        memo[node] = (own + best, [(names.get(node, node), own)] + best_chain)
        return memo[node]

    return visit(root)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--handler", action="append", required=True)
    parser.add_argument("--defsyms", required=True)
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()
    frames, names, calls, address_taken = load(args.objects)
    by_name = {names[t]: t for t in frames}
    handlers = []
    for h in args.handler:
        if h not in by_name:
            sys.exit(f"stack bound: no interrupt routine {h}")
        handlers.append(by_name[h])
    indirect = sorted(address_taken - set(handlers))
    print(f"calls through pointers: {len(indirect)} functions whose addresses the data hold")

    def extra_of(node):
        return ASM_EXTRA.get(names.get(node, ""), 0)

    def chain_text(chain):
        return " -> ".join(f"{n} {b}" for n, b in chain)

    # The compiler may call the block helpers on its own (a large copy or clear), and such calls
    # are not in the call graph: where any object needs one, every chain may end in it.
    helpers = ("memcpy", "memset", "memmove", "memcmp")
    undefined = subprocess.run(["nm", "-u"] + args.objects, capture_output=True, text=True,
                               check=True).stdout.split()
    helper_frame = max([frames.get(h, 0) for h in helpers if h in undefined], default=0)
    if helper_frame:
        print(f"block helpers called by the compiler: {helper_frame} bytes added to each chain")

    fg_depth, fg_chain = deepest(by_name["dosMain"], frames, names, calls, indirect, extra_of)
    fg_depth += helper_frame
    foreground = fg_depth + SYSTEM_ALLOWANCE
    print(f"foreground: deepest chain {fg_depth} bytes: {chain_text(fg_chain)}")
    handler_depth, handler_chain = 0, []
    for h in handlers:
        depth, chain = deepest(h, frames, names, calls, indirect, extra_of)
        depth += helper_frame
        if depth > handler_depth:
            handler_depth, handler_chain = depth, chain
    handler = 2 * (ENTRY_FRAME + handler_depth) + SYSTEM_ALLOWANCE
    print(f"interrupt routine: entry {ENTRY_FRAME} + deepest chain {handler_depth} bytes: "
          f"{chain_text(handler_chain)}")
    print(f"stack needed: foreground {fg_depth} + {SYSTEM_ALLOWANCE} = {foreground} bytes; "
          f"interrupt routines 2 x ({ENTRY_FRAME} + {handler_depth}) + {SYSTEM_ALLOWANCE} = "
          f"{handler} bytes; together {foreground + handler} bytes")
    with open(args.defsyms, "w") as out:
        out.write(f"--defsym FOREGROUND_STACK_NEEDED={foreground} "
                  f"--defsym HANDLER_STACK_NEEDED={handler}\n")


if __name__ == "__main__":
    main()
