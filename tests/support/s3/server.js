// A local S3-compatible server that checks Signature V4, over TLS, for the upload tests.
// node server.js <directory> <key.pem> <cert.pem>
// Prints "listening <port>" once it takes connections, then "<METHOD> <url>" for every request it
// receives. Ends when its standard input closes, so it never outlives the test that started it.
const fs = require('fs');
const S3rver = require('@20minutes/s3rver');

const [directory, keyFile, certFile] = process.argv.slice(2);
const server = new S3rver({
  address: '127.0.0.1',
  port: 0,
  directory,
  silent: true,
  key: fs.readFileSync(keyFile),
  cert: fs.readFileSync(certFile),
  configureBuckets: [{ name: 'shots' }],
});
server.run().then(({ port }) => {
  server.httpServer.on('request', (req) => process.stdout.write(`${req.method} ${req.url}\n`));
  process.stdout.write(`listening ${port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
