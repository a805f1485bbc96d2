#!/usr/bin/python3
# A small DNS server for fault cases, on UDP and TCP of one address and port. dnsmasq forwards the
# zone fault.test to it. Names (labels before fault.test):
#   delayN-TAG     answers after N ms (A 203.0.113.1, AAAA none; SRV 10 10 5060 target.fault.test)
#   servfail       SERVFAIL            refused   REFUSED            drop   no answer at all
#   tc             over UDP only the truncation flag; over TCP the answer (A 203.0.113.7, SRV)
#   dup            SRV: the same record twice and one more
#   best           A 198.51.100.1 and 192.0.2.77, AAAA 2001:db8::1
# Anything else: NXDOMAIN. Writes "ready" to stdout once both sockets listen. Ends on SIGTERM.
import signal
import socket
import struct
import sys
import threading
import time

def parse_name(msg, offset):
    labels = []
    while True:
        n = msg[offset]
        offset += 1
        if n == 0:
            return labels, offset
        labels.append(msg[offset:offset + n].decode('ascii', 'replace').lower())
        offset += n

def encode_name(name):
    out = b''
    for label in name.split('.'):
        if label:
            out += bytes([len(label)]) + label.encode('ascii')
    return out + b'\x00'

def rr(rtype, data):
    # Owner: a pointer to the question name at offset 12.
    return struct.pack('>HHHIH', 0xC00C, rtype, 1, 60, len(data)) + data

def srv(priority, weight, port, target):
    return rr(33, struct.pack('>HHH', priority, weight, port) + encode_name(target))

def answer(query, tcp):
    if len(query) < 12:
        return None
    qid, flags = struct.unpack('>HH', query[:4])
    try:
        labels, end = parse_name(query, 12)
        qtype, _ = struct.unpack('>HH', query[end:end + 4])
    except (IndexError, struct.error):
        return None
    question = query[12:end + 4]
    rd = flags & 0x0100
    zone = labels[:-2] if labels[-2:] == ['fault', 'test'] else None
    word = ''
    for l in (zone or []):
        if not l.startswith('_'):
            word = l
            break
    rcode, tc, answers = 3, 0, []
    if zone is None:
        rcode = 5
    elif word.startswith('delay'):
        try:
            ms = int(word[5:].split('-')[0])
        except ValueError:
            ms = 0
        time.sleep(ms / 1000.0)
        rcode = 0
        if qtype == 1:
            answers = [rr(1, socket.inet_aton('203.0.113.1'))]
        elif qtype == 33:
            answers = [srv(10, 10, 5060, 'target.fault.test')]
    elif word == 'servfail':
        rcode = 2
    elif word == 'refused':
        rcode = 5
    elif word == 'drop':
        return None
    elif word == 'tc':
        rcode = 0
        if not tcp:
            tc = 1
        elif qtype == 1:
            answers = [rr(1, socket.inet_aton('203.0.113.7'))]
        elif qtype == 33:
            answers = [srv(1, 1, 5060, 'tc-target.fault.test')]
    elif word == 'best':
        rcode = 0
        if qtype == 1:
            answers = [rr(1, socket.inet_aton('198.51.100.1')), rr(1, socket.inet_aton('192.0.2.77'))]
        elif qtype == 28:
            answers = [rr(28, socket.inet_pton(socket.AF_INET6, '2001:db8::1'))]
    elif word == 'dup':
        rcode = 0
        if qtype == 33:
            answers = [srv(5, 1, 5060, 'a.fault.test'), srv(5, 1, 5060, 'a.fault.test'),
                       srv(1, 1, 5061, 'b.fault.test')]
    header = struct.pack('>HHHHHH', qid, 0x8000 | rd | 0x0080 | (tc << 9) | rcode, 1, len(answers), 0, 0)
    return header + question + b''.join(answers)

def serve_udp(sock):
    while True:
        data, peer = sock.recvfrom(4096)
        def reply(data=data, peer=peer):
            out = answer(data, False)
            if out is not None:
                sock.sendto(out, peer)
        threading.Thread(target=reply, daemon=True).start()

def serve_tcp_client(conn):
    with conn:
        conn.settimeout(5)
        try:
            while True:
                head = conn.recv(2)
                if len(head) < 2:
                    return
                n = struct.unpack('>H', head)[0]
                data = b''
                while len(data) < n:
                    chunk = conn.recv(n - len(data))
                    if not chunk:
                        return
                    data += chunk
                out = answer(data, True)
                if out is None:
                    return
                conn.sendall(struct.pack('>H', len(out)) + out)
        except OSError:
            return

def serve_tcp(sock):
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=serve_tcp_client, args=(conn,), daemon=True).start()

def main():
    address, port = sys.argv[1], int(sys.argv[2])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((address, port))
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind((address, port))
    tcp.listen(64)
    threading.Thread(target=serve_udp, args=(udp,), daemon=True).start()
    threading.Thread(target=serve_tcp, args=(tcp,), daemon=True).start()
    print('ready', flush=True)
    while True:
        time.sleep(3600)

if __name__ == '__main__':
    main()
